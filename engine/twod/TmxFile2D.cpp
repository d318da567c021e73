/*
 * Loads a Tiled map in two steps: BeginLoad parses the XML into layout, tilesets, layers and
 * objects, and EndLoad loads the images and turns raw gids into tiles with definitions. A gid of
 * an atlas tileset can only be checked once the texture's size is known, which is why resolving
 * waits. Until then raw gids sit in layerGids_, which runs parallel to layers_, or in the gid_ of
 * tile objects. Resolved tiles point into definitions_, where uses of the same gid share one
 * entry, so layers and definitions have to be cleared together. The first failure stops the load
 * and returns false.
 */
#include "twod/TmxFile2D.h"

#include "core/Context.h"
#include "graphics/Texture2D.h"
#include "io/FileUtils.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "twod/Drawable2D.h"
#include "twod/Sprite2D.h"
#include "twod/TmxLayerData2D.h"

#include <cmath>
#include <sstream>

namespace Kelo
{

namespace
{
// Adds to what the set already holds: a repeated name takes the later value. A node without a
// "properties" child changes nothing, since null pugixml nodes have no children to visit.
void ReadProperties(pugi::xml_node node, PropertySet2D& properties)
{
    for (pugi::xml_node property : node.child("properties").children("property"))
    {
        // Multi-line values are kept as the element's text.
        pugi::xml_attribute value = property.attribute("value");
        properties.Set(property.attribute("name").as_string(), value ? value.as_string() : property.child_value());
    }
}

/// "x,y x,y ..." of polygons and polylines; false when a pair does not parse.
bool ReadPoints(const char* text, std::vector<Vector2>& points)
{
    // Whitespace separates the pairs, so "0,0 32,16" gives two points. Empty text gives none and
    // still succeeds. On failure the points read so far stay in the vector, so the caller has to
    // discard it.
    std::istringstream stream(text);
    std::string pair;
    while (stream >> pair)
    {
        const size_t comma = pair.find(',');
        if (comma == std::string::npos)
            return false;
        char* end = nullptr;
        const float x = std::strtof(pair.c_str(), &end);
        // The number has to end exactly at the comma, so "3x,4" fails. The test after y wants the
        // end of the pair, so "3,4,5" fails too, and the finite checks are there because strtof
        // accepts "inf" and "nan".
        if (end != pair.c_str() + comma)
            return false;
        const float y = std::strtof(pair.c_str() + comma + 1, &end);
        if (*end || !std::isfinite(x) || !std::isfinite(y))
            return false;
        points.emplace_back(x, y);
    }
    return true;
}

std::string LayerName(const TmxLayer2D& layer)
{
    return "layer \"" + layer.name_ + "\"";
}
} // namespace

TmxFile2D::TmxFile2D(Context* context) : Resource(context)
{
}

TmxFile2D::~TmxFile2D() = default;

void TmxFile2D::RegisterObject(Context* context)
{
    context->RegisterFactory<TmxFile2D>();
}

// Resets the members first, since the same object can be loaded again. The layout has to be
// complete before ReadLayers runs: object positions are converted with info_, and layers without a
// size of their own take the map's.
bool TmxFile2D::BeginLoad(Deserializer& source)
{
    // Raised before anything can fail, so that code holding layer pointers, such as
    // TileMapLayer2D, notices a reload even when it does not succeed.
    ++loadCount_;
    info_ = TileMapInfo2D();
    properties_ = PropertySet2D();
    tilesets_.clear();
    layers_.clear();
    layerGids_.clear();
    definitions_.clear();

    // This document is gone when the function returns, so whatever EndLoad needs is copied into
    // members and no XML node is kept.
    XMLFile xml(context_);
    if (!xml.BeginLoad(source))
    {
        SetLoadError(xml.GetLoadError().empty() ? "malformed XML" : xml.GetLoadError());
        return false;
    }
    pugi::xml_node root = xml.GetRoot("map");
    if (!root)
    {
        SetLoadError("no map element");
        return false;
    }
    const std::string orientation = root.attribute("orientation").as_string("orthogonal");
    if (orientation == "orthogonal")
        info_.orientation_ = O_ORTHOGONAL;
    else if (orientation == "isometric")
        info_.orientation_ = O_ISOMETRIC;
    else if (orientation == "staggered")
        info_.orientation_ = O_STAGGERED;
    else if (orientation == "hexagonal")
        info_.orientation_ = O_HEXAGONAL;
    else
    {
        SetLoadError("orientation \"" + orientation + "\" is not one of orthogonal, isometric, staggered, hexagonal");
        return false;
    }
    if (root.attribute("infinite").as_int(0) != 0)
    {
        SetLoadError("infinite maps are not supported");
        return false;
    }
    const long long width = root.attribute("width").as_llong(0);
    const long long height = root.attribute("height").as_llong(0);
    const int tileWidth = root.attribute("tilewidth").as_int(0);
    const int tileHeight = root.attribute("tileheight").as_int(0);
    // The sides are long long so that a map of 100000 x 100000 tiles compares as 10000000000
    // instead of overflowing an int.
    if (width <= 0 || height <= 0 || width * height > MAX_LAYER_TILES || tileWidth <= 0 || tileHeight <= 0)
    {
        SetLoadError("map size " + std::to_string(width) + " x " + std::to_string(height) + " of tiles " +
                     std::to_string(tileWidth) + " x " + std::to_string(tileHeight) + " is empty or too large");
        return false;
    }
    info_.width_ = (int)width;
    info_.height_ = (int)height;
    info_.tileWidth_ = (float)tileWidth * PIXEL_SIZE;
    info_.tileHeight_ = (float)tileHeight * PIXEL_SIZE;
    // Only the exact texts "x" and "even" change anything; a missing or unknown value means
    // shifted rows and odd indices.
    info_.staggerX_ = std::string(root.attribute("staggeraxis").as_string("y")) == "x";
    info_.staggerOdd_ = std::string(root.attribute("staggerindex").as_string("odd")) != "even";
    // A negative length counts as 0. Other orientations keep the 0 from the reset, even if the
    // attribute is present.
    if (info_.orientation_ == O_HEXAGONAL)
        info_.hexSideLength_ = (float)std::max(0, root.attribute("hexsidelength").as_int(0)) * PIXEL_SIZE;
    ReadProperties(root, properties_);

    const std::string folder = GetPath(GetName());
    auto* cache = GetSubsystem<ResourceCache>();
    for (pugi::xml_node node : root.children("tileset"))
    {
        const unsigned firstGid = node.attribute("firstgid").as_uint(0);
        // Gid 0 is kept for empty cells, and a number above 0x0FFFFFFF would run into the flag
        // bits.
        if (firstGid == 0 || firstGid > ~GID_FLAG_MASK)
        {
            SetLoadError("a tileset has first gid " + std::string(node.attribute("firstgid").as_string("(none)")));
            return false;
        }
        const std::string external = node.attribute("source").as_string();
        if (external.empty())
        {
            if (!ReadTileset(node, folder, firstGid))
                return false;
            continue;
        }
        // External tilesets sit beside the map, or where the map's path says.
        const std::string path = folder + external;
        XMLFile* tsx = cache ? cache->GetResource<XMLFile>(path) : nullptr;
        pugi::xml_node tsxRoot = tsx ? tsx->GetRoot("tileset") : pugi::xml_node();
        if (!tsxRoot)
        {
            SetLoadError("its tileset " + external + " cannot be loaded");
            return false;
        }
        // The first gid comes from the map's element, while the rest is read from the external
        // root. Image paths in there count from the external tileset's own folder, not from the
        // map's.
        if (!ReadTileset(tsxRoot, GetPath(tsx->GetName()), firstGid))
            return false;
    }
    // The top level hands down neutral values: no offset, visible, full opacity.
    return ReadLayers(root, Vector2::ZERO, true, 1.0f);
}

// Serves embedded and external tilesets alike. A missing tilecount or columns is stored as -1,
// which LoadTilesets replaces with what fits into the image. Textures are not loaded here.
bool TmxFile2D::ReadTileset(pugi::xml_node node, const std::string& folder, unsigned firstGid)
{
    Tileset set;
    set.firstGid_ = firstGid;
    set.folder_ = folder;
    set.name_ = node.attribute("name").as_string();
    set.tileWidth_ = node.attribute("tilewidth").as_int(0);
    set.tileHeight_ = node.attribute("tileheight").as_int(0);
    set.spacing_ = node.attribute("spacing").as_int(0);
    set.margin_ = node.attribute("margin").as_int(0);
    set.tileCount_ = node.attribute("tilecount").as_int(-1);
    set.columns_ = node.attribute("columns").as_int(-1);
    set.offset_ = IntVector2(node.child("tileoffset").attribute("x").as_int(0),
                             node.child("tileoffset").attribute("y").as_int(0));
    set.image_ = node.child("image").attribute("source").as_string();
    // LoadTilesets divides by tile size plus spacing, so a tileset with a shared image needs a
    // tile size above 0 and no negative spacing. One made of single images can do without a tile
    // size.
    if (set.spacing_ < 0 || set.margin_ < 0 || (!set.image_.empty() && (set.tileWidth_ <= 0 || set.tileHeight_ <= 0)))
    {
        SetLoadError("tileset \"" + set.name_ + "\" has a bad tile size, spacing or margin");
        return false;
    }
    for (pugi::xml_node tile : node.children("tile"))
    {
        const unsigned id = tile.attribute("id").as_uint(0);
        // Comparing with the difference avoids a sum that could wrap around. With first gid 1, ids
        // up to 0x0FFFFFFE pass, and firstGid + id then stays below the flag bits.
        if (id > ~GID_FLAG_MASK - firstGid)
        {
            SetLoadError("tileset \"" + set.name_ + "\" has tile id " + std::to_string(id) + " past every gid");
            return false;
        }
        if (pugi::xml_node image = tile.child("image"))
            set.tileImages_[id] = image.attribute("source").as_string();
        // The [] operator creates an entry even for a tile without properties, so LoadTilesets
        // also tries to make a definition for such a tile.
        ReadProperties(tile, set.tileProperties_[id]);
    }
    if (set.image_.empty() && set.tileImages_.empty())
    {
        SetLoadError("tileset \"" + set.name_ + "\" has no image");
        return false;
    }
    tilesets_.push_back(std::move(set));
    return true;
}

// Flattens groups: a group adds no layer of its own but passes its offset, visibility and opacity
// down to its children. Offsets add up, opacities multiply (0.5 inside 0.5 gives 0.25), and a
// hidden group hides all that is in it. The layers end up in document order, which is also the
// index TileMapLayer2D draws them by.
bool TmxFile2D::ReadLayers(pugi::xml_node parent, const Vector2& offset, bool visible, float opacity)
{
    for (pugi::xml_node node : parent.children())
    {
        const std::string kind = node.name();
        if (kind != "layer" && kind != "objectgroup" && kind != "imagelayer" && kind != "group")
            continue;
        // Offsets are pixels with y down.
        const Vector2 layerOffset =
            offset +
            Vector2(node.attribute("offsetx").as_float(0.0f), -node.attribute("offsety").as_float(0.0f)) * PIXEL_SIZE;
        // Stops here because the offset goes into the layer's positions and, from a group, into
        // those of its children.
        if (!std::isfinite(layerOffset.x_) || !std::isfinite(layerOffset.y_))
        {
            SetLoadError("layer \"" + std::string(node.attribute("name").as_string()) + "\" has a bad offset");
            return false;
        }
        const bool layerVisible = visible && node.attribute("visible").as_int(1) != 0;
        const float layerOpacity = opacity * std::clamp(node.attribute("opacity").as_float(1.0f), 0.0f, 1.0f);
        if (kind == "group")
        {
            if (!ReadLayers(node, layerOffset, layerVisible, layerOpacity))
                return false;
            continue;
        }
        TmxLayer2D layer;
        layer.name_ = node.attribute("name").as_string();
        layer.offset_ = layerOffset;
        layer.visible_ = layerVisible;
        layer.opacity_ = layerOpacity;
        ReadProperties(node, layer.properties_);
        // Added for object and image layers too, though they leave it empty, so that layerGids_[i]
        // belongs to layers_[i] in EndLoad. ReadTileLayer reaches this entry through back().
        layerGids_.emplace_back();
        if (kind == "layer")
        {
            layer.type_ = LT_TILE_LAYER;
            if (!ReadTileLayer(node, layer))
                return false;
        }
        else if (kind == "objectgroup")
        {
            layer.type_ = LT_OBJECT_GROUP;
            if (!ReadObjectGroup(node, layer))
                return false;
        }
        else
        {
            layer.type_ = LT_IMAGE_LAYER;
            // Only the path is kept until EndLoad. An empty path is no error: the layer then has
            // no image and draws nothing.
            layer.imageSource_ = node.child("image").attribute("source").as_string();
        }
        layers_.push_back(std::move(layer));
    }
    return true;
}

// Sizes the layer and decodes its cells. The gids stay raw, flag bits included, until EndLoad
// passes them to ResolveTile.
bool TmxFile2D::ReadTileLayer(pugi::xml_node node, TmxLayer2D& layer)
{
    const long long width = node.attribute("width").as_llong(info_.width_);
    const long long height = node.attribute("height").as_llong(info_.height_);
    if (width <= 0 || height <= 0 || width * height > MAX_LAYER_TILES)
    {
        SetLoadError(LayerName(layer) + " size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is empty or too large");
        return false;
    }
    layer.width_ = (int)width;
    layer.height_ = (int)height;
    std::string error;
    pugi::xml_node data = node.child("data");
    if (!data)
    {
        SetLoadError(LayerName(layer) + " has no data");
        return false;
    }
    if (!DecodeTileLayerData(data, (size_t)(width * height), layerGids_.back(), &error))
    {
        SetLoadError(LayerName(layer) + ": " + error);
        return false;
    }
    return true;
}

// A gid makes an object a tile whatever shape element it also has; without a gid or a known shape
// it stays a rectangle, the default type. Positions and corners come out in world units with the
// layer's offset included, so users of the objects must not add it again.
bool TmxFile2D::ReadObjectGroup(pugi::xml_node node, TmxLayer2D& layer)
{
    for (pugi::xml_node element : node.children("object"))
    {
        TileMapObject2D object;
        object.id_ = element.attribute("id").as_uint(0);
        object.name_ = element.attribute("name").as_string();
        // The "class" text is used only when there is no "type" attribute; an empty "type" still
        // wins.
        object.objectType_ = element.attribute("type").as_string(element.attribute("class").as_string());
        object.rotation_ = element.attribute("rotation").as_float(0.0f);
        object.visible_ = element.attribute("visible").as_int(1) != 0;
        const Vector2 pixel(element.attribute("x").as_float(0.0f), element.attribute("y").as_float(0.0f));
        object.position_ = info_.ConvertPosition(pixel) + layer.offset_;
        object.size_ =
            Vector2(element.attribute("width").as_float(0.0f), element.attribute("height").as_float(0.0f)) * PIXEL_SIZE;
        ReadProperties(element, object.properties_);
        if (element.attribute("gid"))
        {
            object.type_ = OT_TILE;
            // Resolved with the tilesets; kept raw until then.
            object.tile_.gid_ = element.attribute("gid").as_uint(0);
            // Tiled anchors tile objects of isometric maps at the image's bottom centre.
            if (info_.orientation_ == O_ISOMETRIC)
                object.position_.x_ -= object.size_.x_ * 0.5f;
        }
        else if (element.child("ellipse"))
            object.type_ = OT_ELLIPSE;
        else if (element.child("point"))
            object.type_ = OT_POINT;
        else if (pugi::xml_node shape = element.child("polygon") ? element.child("polygon") : element.child("polyline"))
        {
            object.type_ = std::string(shape.name()) == "polygon" ? OT_POLYGON : OT_POLYLINE;
            std::vector<Vector2> points;
            if (!ReadPoints(shape.attribute("points").as_string(), points))
            {
                SetLoadError("object " + std::to_string(object.id_) + " of " + LayerName(layer) +
                             " has points that are not \"x,y\" pairs");
                return false;
            }
            // Corners are stored relative to the object, but ConvertPosition expects positions on
            // the map. They are added in pixels first: an object at (64, 32) with a corner at (16,
            // 0) converts (80, 32).
            for (const Vector2& point : points)
                object.points_.push_back(info_.ConvertPosition(pixel + point) + layer.offset_);
        }
        layer.objects_.push_back(std::move(object));
    }
    return true;
}

// Tilesets come first because resolving a gid needs their textures and their corrected column and
// tile counts. One gid that cannot be resolved fails the whole map.
bool TmxFile2D::EndLoad()
{
    if (!LoadTilesets())
        return false;
    for (size_t i = 0; i < layers_.size(); ++i)
    {
        TmxLayer2D& layer = layers_[i];
        if (layer.type_ == LT_TILE_LAYER)
        {
            const std::vector<unsigned>& gids = layerGids_[i];
            // Tiles keep the order of the gids, so tile t comes from raw gid t.
            layer.tiles_.resize(gids.size());
            for (size_t t = 0; t < gids.size(); ++t)
                if (!ResolveTile(layer.tiles_[t], gids[t], LayerName(layer)))
                    return false;
        }
        else if (layer.type_ == LT_OBJECT_GROUP)
        {
            // The raw gid is passed by value, so ResolveTile can overwrite gid_ in the same object
            // with the number stripped of its flags.
            for (TileMapObject2D& object : layer.objects_)
                if (object.type_ == OT_TILE && !ResolveTile(object.tile_, object.tile_.gid_, LayerName(layer)))
                    return false;
        }
        else if (!layer.imageSource_.empty())
        {
            layer.image_ = LoadImageSprite(GetPath(GetName()) + layer.imageSource_);
            if (!layer.image_)
            {
                SetLoadError("the image " + layer.imageSource_ + " of " + LayerName(layer) + " cannot be loaded");
                return false;
            }
        }
    }
    layerGids_.clear();
    return true;
}

// Loads the shared images and corrects the tile counts, then makes definitions for the tiles the
// tilesets list. For tilesets of single images it only checks that the textures load;
// MakeDefinition gets them from the cache again when it builds the sprites.
bool TmxFile2D::LoadTilesets()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return false;
    for (Tileset& set : tilesets_)
    {
        if (set.image_.empty())
        {
            for (const auto& [id, image] : set.tileImages_)
                if (!cache->GetResource<Texture2D>(set.folder_ + image))
                {
                    SetLoadError("the image " + image + " of tileset \"" + set.name_ + "\" cannot be loaded");
                    return false;
                }
            continue;
        }
        set.texture_ = cache->GetResource<Texture2D>(set.folder_ + set.image_);
        if (!set.texture_)
        {
            SetLoadError("the image " + set.image_ + " of tileset \"" + set.name_ + "\" cannot be loaded");
            return false;
        }
        // Only whole tiles inside the image count, whatever the file claims.
        const int fitColumns =
            (set.texture_->GetWidth() - 2 * set.margin_ + set.spacing_) / (set.tileWidth_ + set.spacing_);
        // The last tile has no spacing after it, so one spacing is added before dividing. A height
        // of 256 with margin 1, spacing 2 and tiles of 32 gives (256 - 2 + 2) / 34 = 7 whole rows.
        const int fitRows =
            (set.texture_->GetHeight() - 2 * set.margin_ + set.spacing_) / (set.tileHeight_ + set.spacing_);
        // The file may give fewer columns or tiles than fit, but not more: where 7 x 7 tiles fit,
        // 8 columns and 64 tiles become 7 and 49. A column count of 0 is treated as missing, while
        // a tile count of 0 is kept.
        set.columns_ = set.columns_ > 0 ? std::min(set.columns_, std::max(fitColumns, 0)) : std::max(fitColumns, 0);
        const int fitCount = set.columns_ * std::max(fitRows, 0);
        set.tileCount_ = set.tileCount_ >= 0 ? std::min(set.tileCount_, fitCount) : fitCount;
    }
    // Tiles with properties are readable by code even when no layer shows them.
    for (const Tileset& set : tilesets_)
        for (const auto& entry : set.tileProperties_)
            MakeDefinition(set.firstGid_ + entry.first);
    return true;
}

// Finds or builds the single definition of a gid, which has to come without flag bits. Tiles keep
// the returned pointer, so definitions_ must not move its elements as it grows. Null means that no
// tileset has such a tile or its image is missing; LoadTilesets ignores that, ResolveTile makes it
// a load error.
const TileDefinition2D* TmxFile2D::MakeDefinition(unsigned gid)
{
    auto existing = definitions_.find(gid);
    if (existing != definitions_.end())
        return &existing->second;
    // The tileset with the largest first gid not above this one.
    const Tileset* set = nullptr;
    // The tilesets may be in any order. With first gids 1 and 65, gid 64 goes to the first as id
    // 63 and gid 70 to the second as id 5.
    for (const Tileset& candidate : tilesets_)
        if (candidate.firstGid_ <= gid && (!set || candidate.firstGid_ > set->firstGid_))
            set = &candidate;
    if (!set)
        return nullptr;
    const unsigned id = gid - set->firstGid_;
    SharedPtr<Sprite2D> sprite;
    if (!set->image_.empty())
    {
        // An image too small for one whole tile has 0 columns, and the lines below divide by that
        // number.
        if (id >= (unsigned)set->tileCount_ || set->columns_ <= 0)
            return nullptr;
        // Ids run along the rows from the top left. With 7 columns, margin 1, spacing 2 and tiles
        // of 32, id 10 is column 3 of row 1, so x = 1 + 3 * 34 = 103 and y = 1 + 34 = 35.
        const int x = set->margin_ + (int)(id % (unsigned)set->columns_) * (set->tileWidth_ + set->spacing_);
        const int y = set->margin_ + (int)(id / (unsigned)set->columns_) * (set->tileHeight_ + set->spacing_);
        sprite = new Sprite2D(context_);
        sprite->SetTexture(set->texture_);
        sprite->SetRectangle(IntRect(x, y, x + set->tileWidth_, y + set->tileHeight_));
    }
    else
    {
        // Ids of single-image tilesets can have gaps, so the id is looked up instead of compared
        // with a count.
        auto image = set->tileImages_.find(id);
        if (image == set->tileImages_.end())
            return nullptr;
        sprite = LoadImageSprite(set->folder_ + image->second);
        if (!sprite)
            return nullptr;
    }
    // Tiles are placed by their bottom left corner; Tiled's offset points down.
    sprite->SetHotSpot(Vector2::ZERO);
    sprite->SetOffset(IntVector2(set->offset_.x_, -set->offset_.y_));
    // The entry is made only once the sprite exists. Made earlier, a failed gid would leave an
    // empty definition that the lookup at the top returns as valid.
    TileDefinition2D& definition = definitions_[gid];
    definition.sprite_ = sprite;
    auto properties = set->tileProperties_.find(id);
    if (properties != set->tileProperties_.end())
        definition.properties_ = properties->second;
    return &definition;
}

// Splits a raw gid into number and flips: 0xA0000005 becomes gid 5 with flipX_ and flipDiagonal_
// set. The hexagonal turn bit is masked off and not stored. Number 0 is an empty cell and succeeds
// without a definition; the text in where only names the layer in the error.
bool TmxFile2D::ResolveTile(Tile2D& tile, unsigned rawGid, const std::string& where)
{
    tile.gid_ = rawGid & ~GID_FLAG_MASK;
    tile.flipX_ = (rawGid & FLIP_HORIZONTAL) != 0;
    tile.flipY_ = (rawGid & FLIP_VERTICAL) != 0;
    tile.flipDiagonal_ = (rawGid & FLIP_DIAGONAL) != 0;
    tile.definition_ = nullptr;
    if (!tile.gid_)
        return true;
    tile.definition_ = MakeDefinition(tile.gid_);
    if (!tile.definition_)
    {
        SetLoadError(where + " uses gid " + std::to_string(tile.gid_) + ", which is past the tilesets");
        return false;
    }
    return true;
}

// Makes a new sprite over the whole image, placed by its bottom left corner, or returns null
// without a cache or texture. Since the sprite is not shared, MakeDefinition can set a tileset's
// offset on it without moving other users of the same texture.
SharedPtr<Sprite2D> TmxFile2D::LoadImageSprite(const std::string& path)
{
    auto* cache = GetSubsystem<ResourceCache>();
    Texture2D* texture = cache ? cache->GetResource<Texture2D>(path) : nullptr;
    if (!texture)
        return SharedPtr<Sprite2D>();
    SharedPtr<Sprite2D> sprite(new Sprite2D(context_));
    sprite->SetTexture(texture);
    sprite->SetRectangle(IntRect(0, 0, texture->GetWidth(), texture->GetHeight()));
    sprite->SetHotSpot(Vector2::ZERO);
    return sprite;
}

// Takes a gid with or without flag bits. It only looks up and never builds, so a tile that no
// layer or object uses and no tileset lists gives null even if its number is in range.
const TileDefinition2D* TmxFile2D::GetTileDefinition(unsigned gid) const
{
    auto it = definitions_.find(gid & ~GID_FLAG_MASK);
    return it != definitions_.end() ? &it->second : nullptr;
}

} // namespace Kelo
