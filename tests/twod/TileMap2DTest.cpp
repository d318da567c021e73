// Tiled maps: every layer encoding and compression giving the same tiles, each orientation's
// tile positions and extent, flips, properties, objects, refused corrupt and hostile files; the
// layers' quads; and the TileMap2D sample.
#include "../render/RendererTestUtils.h"
#include "harness/TestHarness.h"

#include "framework/Sample.h"
#include "io/MemoryBuffer.h"
#include "io/VectorBuffer.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "twod/ParticleEffect2D.h"
#include "twod/ParticleEmitter2D.h"
#include "twod/Renderer2D.h"
#include "twod/Sprite2D.h"
#include "twod/TileMap2D.h"
#include "twod/TileMapLayer2D.h"
#include "twod/TmxFile2D.h"
#include "twod/TmxLayerData2D.h"
#include "twod/TwoDModule.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace KeloTest;

namespace
{
// The generated tileset image: 19 tiles of 64 x 64 with margin 2 and spacing 2.
const char* const INLINE_TILESET =
    "<tileset firstgid=\"1\" name=\"ground\" tilewidth=\"64\" tileheight=\"64\" spacing=\"2\" margin=\"2\" "
    "tilecount=\"19\" columns=\"8\"><tileoffset x=\"3\" y=\"4\"/>"
    "<image source=\"isometric_grass_and_water.png\" width=\"530\" height=\"200\"/>"
    "<tile id=\"4\"><properties><property name=\"terrain\" value=\"shore\"/></properties></tile></tileset>";

// The tileset goes before the layers and the attributes are pasted in as they are, so a test can
// pass malformed ones. Cells are 64 x 32 pixels although the tileset's images are 64 x 64.
std::string Map(const std::string& layers, const std::string& attributes = "orientation=\"orthogonal\"", int width = 3,
                int height = 2, const std::string& tileset = INLINE_TILESET)
{
    return "<map " + attributes + " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" tilewidth=\"64\" tileheight=\"32\">" + tileset + layers + "</map>";
}

// The size is separate from the map's: a test with a map other than 3 x 2 has to give the same
// width and height to both helpers. The data is not escaped, so whole elements can be passed,
// properties included.
std::string Layer(const std::string& data, int width = 3, int height = 2, const std::string& name = "Ground")
{
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\">" + data + "</layer>";
}

// Four bytes a gid, lowest byte first, as the base64 encodings store them: 19 becomes 19, 0, 0, 0.
// A 3 x 2 layer is therefore 24 bytes, the size the refusal messages speak of.
std::vector<unsigned char> Bytes(const std::vector<unsigned>& gids)
{
    std::vector<unsigned char> bytes;
    for (unsigned gid : gids)
        for (int k = 0; k < 4; ++k)
            bytes.push_back((unsigned char)(gid >> (8 * k)));
    return bytes;
}

// Compresses in one call and returns just the bytes written. The result goes through Base64 before
// it is put into a map, as it is binary.
std::vector<unsigned char> Deflate(const std::vector<unsigned char>& raw, bool gzip)
{
    z_stream stream{};
    // Window bits of 15 ask zlib for its own wrapper; adding 16, hence 31, asks for a gzip header
    // and trailer around the same kind of data.
    deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the stream is set up, since it depends on the wrapper and
    // settings. With that much room a single deflate with Z_FINISH can complete.
    std::vector<unsigned char> out(deflateBound(&stream, (uLong)raw.size()));
    stream.next_in = const_cast<unsigned char*>(raw.data());
    stream.avail_in = (uInt)raw.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    // The bound is an upper limit, so the unused tail is cut off; left in, it would follow the
    // stream as stray zeros.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Turns three bytes at a time into four digits, padding a short last group with "=". The gid 1,
// bytes 1, 0, 0, 0, gives "AQAA" for the first three bytes and "AA==" for the last one.
std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // Bytes past the end count as zero in the 24-bit group, so the last real digit has its
        // spare low bits clear.
        const unsigned n = (unsigned)bytes[i] << 16 | (i + 1 < bytes.size() ? (unsigned)bytes[i + 1] << 8 : 0u) |
                           (i + 2 < bytes.size() ? (unsigned)bytes[i + 2] : 0u);
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return text;
}

class TileMap2DTest : public ::testing::Test
{
protected:
    // The 2D types are registered before a test can load a map or create one of their components,
    // and the scene is made from the same context.
    TileMap2DTest()
    {
        TwoDModule::RegisterTypes(env_.context_);
        env_.StartHeadless(1280, 720);
        env_.GetRenderer();
        scene_ = new Scene(env_.context_);
        scene_->CreateComponent<Octree>();
    }

    /// Loads a map named beside the generated tileset image; its load error goes to `error`.
    SharedPtr<TmxFile2D> Load(const std::string& text, std::string* error = nullptr)
    {
        SharedPtr<TmxFile2D> file(new TmxFile2D(env_.context_));
        // The name has to be set before loading: relative image paths are resolved against it, so
        // this one finds the tileset's image in Kelo2D.
        file->SetName("Kelo2D/test.tmx");
        MemoryBuffer buffer(text.data(), (unsigned)text.size());
        const bool ok = file->Load(buffer);
        if (error)
            *error = ok ? std::string() : file->GetLoadError();
        // Without an `error` to receive it, a failed load fails the test here and prints the
        // reason. Either way the caller gets null and must check before using the file.
        EXPECT_TRUE(ok || error) << file->GetLoadError();
        return ok ? file : SharedPtr<TmxFile2D>();
    }

    // The gids in stored order, row by row from the top, with flip flags already removed; an empty
    // tile gives 0.
    std::vector<unsigned> Gids(const TmxFile2D* file, unsigned layer = 0)
    {
        std::vector<unsigned> gids;
        for (const Tile2D& tile : file->GetLayer(layer)->tiles_)
            gids.push_back(tile.gid_);
        return gids;
    }

    // Declared before the scene so that it is destroyed after it: the scene is released while its
    // context still exists.
    RenderEnv env_{"tilemap2d"};
    SharedPtr<Scene> scene_;
};
} // namespace

// The same six gids are written in five ways and compared after loading, so a fault in one reader
// shows up against the common list.
TEST_F(TileMap2DTest, EveryEncodingAndCompressionGivesTheSameTiles)
{
    // Includes an empty cell and 19, the last tile of the set, to cover both ends of the valid
    // range.
    const std::vector<unsigned> gids = {1, 2, 0, 16, 19, 5};
    // The line break after the third number has to be skipped by the reader, as does the white
    // space around the plain base64 text below.
    const std::string csv = "1,2,0,\n16,19,5";
    std::string xml;
    // An empty cell is written without a gid attribute, which has to read as 0 and still take up
    // its place.
    for (unsigned gid : gids)
        xml += gid ? "<tile gid=\"" + std::to_string(gid) + "\"/>" : "<tile/>";
    const std::string cases[] = {
        "<data>" + xml + "</data>",
        "<data encoding=\"csv\">" + csv + "</data>",
        "<data encoding=\"base64\">\n   " + Base64(Bytes(gids)) + "\n  </data>",
        "<data encoding=\"base64\" compression=\"zlib\">" + Base64(Deflate(Bytes(gids), false)) + "</data>",
        "<data encoding=\"base64\" compression=\"gzip\">" + Base64(Deflate(Bytes(gids), true)) + "</data>",
    };
    for (const std::string& data : cases)
    {
        SharedPtr<TmxFile2D> file = Load(Map(Layer(data)));
        ASSERT_TRUE(file) << data;
        ASSERT_EQ(file->GetNumLayers(), 1u);
        EXPECT_EQ(Gids(file), gids) << data;
        // Tiles are stored by row: (1, 1) is index 1 * 3 + 1 = 4, which holds 19.
        EXPECT_EQ(file->GetLayer(0)->GetTile(1, 1)->gid_, 19u);
        EXPECT_TRUE(file->GetLayer(0)->GetTile(2, 0)->IsEmpty());
        // Column 3 is past the width of 3. Checking just the index would let it through as index
        // 3, the first tile of the next row.
        EXPECT_EQ(file->GetLayer(0)->GetTile(3, 0), nullptr);
    }
}

// Expected values are worked out by hand in units, with y pointing up and row 0 at the top. For
// the isometric 3 x 2 map the extent is (3 + 2) half tiles each way, 5 * 0.32 = 1.6 by 5 * 0.16 =
// 0.8, and tile (0, 0) lies at 0.8 - 0.32 = 0.48.
TEST_F(TileMap2DTest, EachOrientationPlacesTilesAndSpansItsExtent)
{
    const struct
    {
        const char* attributes;
        // Staggering adds half a tile along the shifted direction: with shifted rows the width is
        // 3 * 0.64 + 0.32 = 2.24, and the second row adds half a height, 0.32 + 0.16 = 0.48. In
        // the hexagonal row case it adds the longer step of 24 pixels, 0.32 + 0.24 = 0.56.
        float mapWidth, mapHeight;
        // The first tile, the last tile and the start of the second row. Comparing the first and
        // third shows which rows are shifted: with index "odd" row 1 starts at 0.32, with "even"
        // row 0 does.
        Vector2 tile00, tile21, tile01;
    } cases[] = {
        // 3 x 2 tiles of 64 x 32 pixels (0.64 x 0.32 units); positions are the cells' bottom left corners.
        {"orientation=\"orthogonal\"", 1.92f, 0.64f, {0.0f, 0.32f}, {1.28f, 0.0f}, {0.0f, 0.0f}},
        {"orientation=\"isometric\"", 1.6f, 0.8f, {0.32f, 0.48f}, {0.64f, 0.0f}, {0.0f, 0.32f}},
        {"orientation=\"staggered\" staggeraxis=\"y\" staggerindex=\"odd\"",
         2.24f,
         0.48f,
         {0.0f, 0.16f},
         {1.6f, 0.0f},
         {0.32f, 0.0f}},
        {"orientation=\"staggered\" staggeraxis=\"y\" staggerindex=\"even\"",
         2.24f,
         0.48f,
         {0.32f, 0.16f},
         {1.28f, 0.0f},
         {0.0f, 0.0f}},
        {"orientation=\"staggered\" staggeraxis=\"x\" staggerindex=\"odd\"",
         1.28f,
         0.8f,
         {0.0f, 0.48f},
         {0.64f, 0.16f},
         {0.0f, 0.16f}},
        // Hexagonal rows step by (32 + 16) / 2 pixels.
        {"orientation=\"hexagonal\" staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"16\"",
         2.24f,
         0.56f,
         {0.0f, 0.24f},
         {1.6f, 0.0f},
         {0.32f, 0.0f}},
        // Hexagonal columns step by (64 + 32) / 2 pixels.
        {"orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"32\"",
         1.6f,
         0.8f,
         {0.0f, 0.32f},
         {0.96f, 0.0f},
         {0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SharedPtr<TmxFile2D> file = Load(Map(Layer("<data encoding=\"csv\">1,1,1,1,1,1</data>"), c.attributes));
        ASSERT_TRUE(file) << c.attributes;
        const TileMapInfo2D& info = file->GetInfo();
        EXPECT_NEAR(info.GetMapWidth(), c.mapWidth, 1e-5f) << c.attributes;
        EXPECT_NEAR(info.GetMapHeight(), c.mapHeight, 1e-5f) << c.attributes;
        const Vector2 p00 = info.TileIndexToPosition(0, 0), p21 = info.TileIndexToPosition(2, 1),
                      p01 = info.TileIndexToPosition(0, 1);
        EXPECT_NEAR(p00.x_, c.tile00.x_, 1e-5f) << c.attributes;
        EXPECT_NEAR(p00.y_, c.tile00.y_, 1e-5f) << c.attributes;
        EXPECT_NEAR(p21.x_, c.tile21.x_, 1e-5f) << c.attributes;
        EXPECT_NEAR(p21.y_, c.tile21.y_, 1e-5f) << c.attributes;
        EXPECT_NEAR(p01.x_, c.tile01.x_, 1e-5f) << c.attributes;
        EXPECT_NEAR(p01.y_, c.tile01.y_, 1e-5f) << c.attributes;
        // The centre of every cell leads back to its tile; outside the map there is none.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Starting from -1 keeps outputs that were not written from passing as tile 0.
                int tx = -1, ty = -1;
                // Half a cell, 32 x 16 pixels, from the bottom left corner. The centre is well
                // inside the cell in each orientation, so rounding at shared edges does not
                // matter.
                const Vector2 centre = info.TileIndexToPosition(x, y) + Vector2(0.32f, 0.16f);
                EXPECT_TRUE(info.PositionToTileIndex(tx, ty, centre)) << c.attributes;
                EXPECT_EQ(tx, x) << c.attributes << " " << x << "," << y;
                EXPECT_EQ(ty, y) << c.attributes << " " << x << "," << y;
            }
        int tx, ty;
        EXPECT_FALSE(info.PositionToTileIndex(tx, ty, Vector2(-5.0f, -5.0f)));
    }
    // Not only square maps: 5 x 2 isometric.
    SharedPtr<TmxFile2D> wide =
        Load(Map(Layer("<data encoding=\"csv\">1,1,1,1,1,1,1,1,1,1</data>", 5, 2), "orientation=\"isometric\"", 5, 2));
    ASSERT_TRUE(wide);
    // 5 + 2 = 7 half tiles on each axis, 2.24 x 1.12 units; a formula that fits just equal sides
    // would miss this.
    EXPECT_NEAR(wide->GetInfo().GetMapWidth(), 7.0f * 0.32f, 1e-5f);
    EXPECT_NEAR(wide->GetInfo().GetMapHeight(), 7.0f * 0.16f, 1e-5f);
}

// The flags travel in the gid itself. They have to be taken off before the tile is looked up, kept
// on the tile, and then applied to the texture coordinates of its quad.
TEST_F(TileMap2DTest, FlipFlagsAreMaskedAndTurnTheTexture)
{
    const unsigned h = FLIP_HORIZONTAL, v = FLIP_VERTICAL, d = FLIP_DIAGONAL;
    // Six variants of gid 2 in row order: plain, horizontal and vertical in row 0; diagonal, all
    // three and the hexagonal rotation in row 1. The quad checks below use these positions as tile
    // numbers 0 to 4.
    const std::string csv = std::to_string(2u) + "," + std::to_string(2u | h) + "," + std::to_string(2u | v) + "," +
                            std::to_string(2u | d) + "," + std::to_string(2u | h | v | d) + "," +
                            std::to_string(2u | ROTATE_HEXAGONAL_120);
    SharedPtr<TmxFile2D> file = Load(Map(Layer("<data encoding=\"csv\">" + csv + "</data>")));
    ASSERT_TRUE(file);
    const TmxLayer2D* layer = file->GetLayer(0);
    for (const Tile2D& tile : layer->tiles_)
    {
        // The hexagonal flag has to be masked as well: left in, it would make the gid far too
        // large for the tileset and the map would be refused.
        EXPECT_EQ(tile.gid_, 2u);
        EXPECT_TRUE(tile.GetSprite());
    }
    EXPECT_TRUE(layer->GetTile(1, 0)->flipX_ && !layer->GetTile(1, 0)->flipY_ && !layer->GetTile(1, 0)->flipDiagonal_);
    EXPECT_TRUE(!layer->GetTile(2, 0)->flipX_ && layer->GetTile(2, 0)->flipY_);
    EXPECT_TRUE(layer->GetTile(0, 1)->flipDiagonal_ && !layer->GetTile(0, 1)->flipX_);
    EXPECT_TRUE(layer->GetTile(1, 1)->flipX_ && layer->GetTile(1, 1)->flipY_ && layer->GetTile(1, 1)->flipDiagonal_);

    Node* node = scene_->CreateChild("TileMap");
    auto* tileMap = node->CreateComponent<TileMap2D>();
    tileMap->SetTmxFile(file);
    ASSERT_EQ(tileMap->GetNumLayers(), 1u);
    const std::vector<SourceBatch2D>& batches = tileMap->GetLayer(0)->GetSourceBatches2D();
    // Tiles of one texture share a batch: 6 tiles of 4 corners make 24 vertices.
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].vertices_.size(), 24u);
    // Quad corners: bottom left, top left, top right, bottom right; tiles in row order.
    auto uv = [&](int tile, int corner) { return batches[0].vertices_[tile * 4 + corner].uv_; };
    // Tile 0 has no flags, so its four coordinates are the reference that the flipped tiles are
    // compared with.
    const Vector2 bl = uv(0, 0), tl = uv(0, 1), tr = uv(0, 2), br = uv(0, 3);
    EXPECT_LT(bl.x_, br.x_);
    // Texture y grows downwards while world y grows upwards, so the bottom corner has the larger
    // value.
    EXPECT_GT(bl.y_, tl.y_);
    // Horizontal: left and right change places.
    EXPECT_EQ(uv(1, 0), br);
    EXPECT_EQ(uv(1, 2), tl);
    // Vertical: top and bottom.
    EXPECT_EQ(uv(2, 0), tl);
    EXPECT_EQ(uv(2, 2), br);
    // Diagonal: the axes swap, the bottom left and top right corners keep... their anti-diagonal.
    EXPECT_EQ(uv(3, 1), tl);
    // Bottom left and top right trade coordinates while top left keeps its own: a mirror image
    // about the line from top left to bottom right.
    EXPECT_EQ(uv(3, 0), tr);
    EXPECT_EQ(uv(3, 2), bl);
    // All three: the diagonal swap then both flips turn the tile a quarter.
    EXPECT_EQ(uv(4, 0), bl);
    // In corner order, the diagonal swap gives tr, tl, bl, br. The horizontal flip turns that into
    // br, bl, tl, tr and the vertical one into bl, br, tr, tl, so corner 1 ends up with br.
    EXPECT_EQ(uv(4, 1), br);
    // The tile offset (3 right, 4 down) moves the quad.
    EXPECT_NEAR(batches[0].vertices_[0].position_.x_, 0.03f, 1e-5f);
    // Tile (0, 0) has its bottom left at (0, 0.32). The offset counts y downwards, so 4 pixels are
    // subtracted: 0.28.
    EXPECT_NEAR(batches[0].vertices_[0].position_.y_, 0.32f - 0.04f, 1e-5f);
}

TEST_F(TileMap2DTest, PropertiesAndObjectsAreReadable)
{
    // One object of each shape. The layer's offset of (10, 20) pixels has to reach their positions
    // and points, and the second object has its property as element text instead of a value
    // attribute.
    const std::string objects =
        "<objectgroup name=\"Things\" offsetx=\"10\" offsety=\"20\"><properties><property name=\"kind\" "
        "value=\"markers\"/></properties>"
        "<object id=\"1\" name=\"Box\" type=\"crate\" x=\"64\" y=\"32\" width=\"32\" height=\"16\"/>"
        "<object id=\"2\" name=\"Spot\" x=\"0\" y=\"64\"><point/><properties><property name=\"note\">two\nlines"
        "</property></properties></object>"
        "<object id=\"3\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"><ellipse/></object>"
        "<object id=\"4\" x=\"64\" y=\"0\"><polygon points=\"0,0 64,0 0,32\"/></object>"
        "<object id=\"5\" x=\"0\" y=\"0\"><polyline points=\"0,0 32,32\"/></object>"
        "<object id=\"6\" gid=\"5\" x=\"0\" y=\"64\" width=\"64\" height=\"64\"/>"
        "</objectgroup>";
    const std::string image = "<imagelayer name=\"Sky\" offsetx=\"8\" offsety=\"0\"><image "
                              "source=\"sun.png\"/></imagelayer>";
    // The group gives an x offset and hides itself, while the layer inside says nothing of either;
    // what is read from that layer later must come from the group.
    const std::string group = "<group name=\"Inside\" offsetx=\"100\" visible=\"0\">" +
                              Layer("<data encoding=\"csv\">1,1,1,1,1,1</data>", 3, 2, "Hidden") + "</group>";
    SharedPtr<TmxFile2D> file =
        Load(Map("<properties><property name=\"title\" value=\"Test map\"/></properties>" +
                 Layer("<properties><property name=\"solid\" type=\"bool\" "
                       "value=\"true\"/></properties><data encoding=\"csv\">1,1,1,1,1,1</data>") +
                 objects + image + group));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetProperties().GetProperty("title"), "Test map");
    EXPECT_EQ(file->GetProperties().GetProperty("missing"), "");
    // Layers are numbered in file order: tiles 0, objects 1, image 2, and the tile layer inside
    // the group 3. The group itself does not count.
    ASSERT_EQ(file->GetNumLayers(), 4u);
    EXPECT_EQ(file->GetLayer(0)->properties_.GetProperty("solid"), "true");
    // Tile properties, also of tiles no layer uses.
    ASSERT_TRUE(file->GetTileDefinition(5));
    // Gid 5 is the set's first gid of 1 plus the tile id 4 that carries the property.
    EXPECT_EQ(file->GetTileDefinition(5)->properties_.GetProperty("terrain"), "shore");
    EXPECT_FALSE(file->GetLayer(0)->GetTile(0, 0)->HasProperty("terrain"));

    const TmxLayer2D* things = file->GetLayer(1);
    EXPECT_EQ(things->type_, LT_OBJECT_GROUP);
    EXPECT_EQ(things->properties_.GetProperty("kind"), "markers");
    ASSERT_EQ(things->objects_.size(), 6u);
    const TileMapObject2D& box = things->objects_[0];
    EXPECT_EQ(box.type_, OT_RECTANGLE);
    EXPECT_EQ(box.name_, "Box");
    EXPECT_EQ(box.objectType_, "crate");
    // (64, 32) pixels down from the top of a 0.64 high map, plus the layer's offset (10, 20).
    EXPECT_NEAR(box.position_.x_, 0.74f, 1e-5f);
    // Object y is measured down from the map's top, so it is taken from the height: 0.64 - 0.32 -
    // 0.2 = 0.12. The box's own height is not subtracted, so this is its top left corner.
    EXPECT_NEAR(box.position_.y_, 0.64f - 0.32f - 0.2f, 1e-5f);
    EXPECT_EQ(box.size_, Vector2(0.32f, 0.16f));
    EXPECT_EQ(things->objects_[1].type_, OT_POINT);
    EXPECT_EQ(things->objects_[1].properties_.GetProperty("note"), "two\nlines");
    EXPECT_EQ(things->objects_[2].type_, OT_ELLIPSE);
    EXPECT_EQ(things->objects_[3].type_, OT_POLYGON);
    ASSERT_EQ(things->objects_[3].points_.size(), 3u);
    // Points are kept in map units, not relative to their object: 64 for the object plus 64 for
    // the point is 1.28, and the layer's offset adds 0.1.
    EXPECT_NEAR(things->objects_[3].points_[1].x_, 1.28f + 0.1f, 1e-5f);
    EXPECT_EQ(things->objects_[4].type_, OT_POLYLINE);
    EXPECT_EQ(things->objects_[4].points_.size(), 2u);
    EXPECT_EQ(things->objects_[5].type_, OT_TILE);
    // A tile object finds its definition by gid, as tiles in a layer do, and so has the tile's
    // properties.
    EXPECT_EQ(things->objects_[5].tile_.GetProperty("terrain"), "shore");

    EXPECT_EQ(file->GetLayer(2)->type_, LT_IMAGE_LAYER);
    ASSERT_TRUE(file->GetLayer(2)->image_);
    // Group layers are flattened: offset and visibility reach the layers inside.
    EXPECT_EQ(file->GetLayer(3)->name_, "Hidden");
    EXPECT_FALSE(file->GetLayer(3)->visible_);
    EXPECT_NEAR(file->GetLayer(3)->offset_.x_, 1.0f, 1e-5f);

    Node* node = scene_->CreateChild("TileMap");
    auto* tileMap = node->CreateComponent<TileMap2D>();
    tileMap->SetTmxFile(file);
    ASSERT_EQ(tileMap->GetNumLayers(), 4u);
    EXPECT_EQ(tileMap->GetLayer(0)->GetNumQuads(), 6u);
    // Of the six objects just the one with a gid has something to draw; the plain shapes are data
    // without quads.
    EXPECT_EQ(tileMap->GetLayer(1)->GetNumQuads(), 1u);
    EXPECT_EQ(tileMap->GetLayer(2)->GetNumQuads(), 1u);
    // A hidden layer still has its place among the four, but gives no batches.
    EXPECT_TRUE(tileMap->GetLayer(3)->GetSourceBatches2D().empty());
    // Each layer draws after the one before it.
    EXPECT_LT(tileMap->GetLayer(0)->GetOrderInLayer(), tileMap->GetLayer(1)->GetOrderInLayer());
}

// Each case breaks one thing in an otherwise small map and names the words its refusal must
// contain, so a file refused for some other reason does not pass.
TEST_F(TileMap2DTest, CorruptAndHostileFilesAreRefusedWithALogLine)
{
    // 64 MiB of zeros compress to a tiny fraction of that. The layer needs 3 * 2 * 4 = 24 bytes,
    // so the reader has to stop on passing that size and not inflate it all.
    std::vector<unsigned char> bomb(64 * 1024 * 1024, 0);
    const std::string bombData = Base64(Deflate(bomb, false));
    bomb.clear();
    std::vector<unsigned char> truncated = Deflate(Bytes({1, 1, 1, 1, 1, 1}), false);
    // Half the stream keeps a valid zlib header but ends early, so the fault shows up while
    // inflating, not at the start.
    truncated.resize(truncated.size() / 2);
    const struct
    {
        std::string text;
        // Part of the expected log line. The set ends at gid 19, so 20 is the first one refused.
        // For 300 with a flip flag the message names 300: the flag is removed before the range is
        // checked.
        std::string reason;
    } cases[] = {
        {Map(Layer("<data encoding=\"base64\">AQAAAA*=</data>")), "not base64"},
        {Map(Layer("<data encoding=\"base64\">AQAAAAEAAAA=AAAA</data>")), "not base64"},
        {Map(Layer("<data encoding=\"base64\" compression=\"zlib\">" + bombData + "</data>")),
         "inflates past the layer's 24 bytes"},
        {Map(Layer("<data encoding=\"base64\" compression=\"zlib\">" + Base64(truncated) + "</data>")),
         "zlib data is corrupt or cut short"},
        {Map(Layer("<data encoding=\"base64\" compression=\"gzip\">" + Base64(Deflate(Bytes({1, 1}), true)) +
                   "</data>")),
         "inflates to 8 bytes, the layer needs 24"},
        {Map(Layer("<data encoding=\"base64\" compression=\"zstd\">AAAA</data>")), "compression \"zstd\""},
        {Map(Layer("<data encoding=\"csv\">1,2,3,4</data>")), "holds 4 tiles, the layer needs 6"},
        {Map(Layer("<data encoding=\"csv\">1,2,3,4,5,6,7</data>")), "more tiles than the layer's 6"},
        {Map(Layer("<data encoding=\"csv\">1,2,x,4,5,6</data>")), "where a tile number should be"},
        {Map(Layer("<data><tile gid=\"1\"/></data>")), "holds 1 tiles, the layer needs 6"},
        {Map(Layer("<data encoding=\"base64\">" + Base64(Bytes({1, 1, 1, 1})) + "</data>")),
         "holds 4 tiles, the layer needs 6"},
        {Map(Layer("<data encoding=\"csv\">1,1,1,1,1,20</data>")), "uses gid 20, which is past the tilesets"},
        {Map(Layer("<data encoding=\"csv\">1,1,1,1,1," + std::to_string(FLIP_HORIZONTAL | 300u) + "</data>")),
         "uses gid 300"},
        {Map(Layer("<data encoding=\"csv\">1,1,1,1,1,1</data>"), "orientation=\"spherical\""),
         "orientation \"spherical\""},
        {Map("", "orientation=\"orthogonal\"", 100000, 100000), "is empty or too large"},
        {Map("", "orientation=\"orthogonal\"", 0, 2), "is empty or too large"},
        {Map("", "orientation=\"orthogonal\" infinite=\"1\""), "infinite maps are not supported"},
        {Map("", "orientation=\"orthogonal\"", 3, 2, "<tileset firstgid=\"1\" source=\"nowhere.tsx\"/>"),
         "its tileset nowhere.tsx cannot be loaded"},
        {Map("", "orientation=\"orthogonal\"", 3, 2,
             "<tileset firstgid=\"1\" tilewidth=\"64\" tileheight=\"64\"><image source=\"none.png\"/></tileset>"),
         "the image none.png of tileset"},
        {Map("<objectgroup name=\"Things\"><object id=\"4\" x=\"0\" y=\"0\"><polygon points=\"0,0 64;0\"/>"
             "</object></objectgroup>"),
         "object 4 of layer \"Things\" has points that are not \"x,y\" pairs"},
        {"<map", "XML"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // A separate name for each case keeps both the cache's answer and the counted log line its
        // own.
        const std::string name = "Kelo2D/bad" + std::to_string(index++) + ".tmx";
        env_.WriteFile(name, c.text);
        EXPECT_FALSE(env_.cache_->GetResource<TmxFile2D>(name)) << c.reason;
        // Exactly one line may hold both the file's name and the reason: silence and repeated
        // reports fail alike.
        EXPECT_EQ(env_.log_->Count({"Failed to load resource " + name + ": ", c.reason}), 1) << c.reason;
    }
}

TEST_F(TileMap2DTest, ExternalTilesetsAndTheirImagesResolveRelativeToTheirOwnFile)
{
    // The image path climbs two folders because it starts from Maps/sets, where the tileset lies;
    // taken from the map's folder it would lead somewhere else. The set gives no tile count, so
    // the count has to follow from the image.
    env_.WriteFile("Maps/sets/ground.tsx",
                   "<tileset name=\"g\" tilewidth=\"64\" tileheight=\"64\" spacing=\"2\" margin=\"2\" columns=\"8\">"
                   "<image source=\"../../Kelo2D/isometric_grass_and_water.png\"/>"
                   "<tile id=\"0\"><properties><property name=\"terrain\" value=\"grass\"/></properties></tile>"
                   "</tileset>");
    // The first gid is set by the map and not by the tileset file: here 11 is tile id 0 and 12 is
    // id 1.
    env_.WriteFile("Maps/map.tmx",
                   Map(Layer("<data encoding=\"csv\">11,11,11,11,11,12</data>"), "orientation=\"isometric\"", 3, 2,
                       "<tileset firstgid=\"11\" source=\"sets/ground.tsx\"/>"));
    auto* file = env_.cache_->GetResource<TmxFile2D>("Maps/map.tmx");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetLayer(0)->GetTile(0, 0)->GetProperty("terrain"), "grass");
    // Tile (2, 1) is the last one in the list, gid 12. Its rectangle starts at 2 + 64 + 2 = 68 and
    // ends at 68 + 64 = 132.
    Sprite2D* second = file->GetLayer(0)->GetTile(2, 1)->GetSprite();
    ASSERT_TRUE(second);
    // The second tile of the image: past the margin and one tile with its spacing.
    EXPECT_EQ(second->GetRectangle(), IntRect(68, 2, 132, 66));
    // 8 columns x 3 rows fit the image: gid 11 + 24 is past the set.
    env_.WriteFile("Maps/past.tmx",
                   Map(Layer("<data encoding=\"csv\">35,11,11,11,11,11</data>"), "orientation=\"isometric\"", 3, 2,
                       "<tileset firstgid=\"11\" source=\"sets/ground.tsx\"/>"));
    // The 24 tiles take gids 11 to 34, so 35 is the first without a tile and the whole map is
    // refused.
    EXPECT_FALSE(env_.cache_->GetResource<TmxFile2D>("Maps/past.tmx"));
}

TEST(TileMap2D, TheCameraStartsOverTheCentreOfTheMap)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("TileMap2D"));
    auto* app = static_cast<Sample*>(h.GetApplication());
    Node* mapNode = app->scene_->GetChild("TileMap");
    ASSERT_TRUE(mapNode);
    // With x and y at 0, positions inside the map are also world positions, so the centre can be
    // compared with the camera directly.
    EXPECT_EQ(mapNode->GetPosition(), Vector3(0.0f, 0.0f, -1.0f));
    auto* tileMap = mapNode->GetComponent<TileMap2D>();
    ASSERT_TRUE(tileMap && tileMap->GetTmxFile());
    const TileMapInfo2D& info = tileMap->GetInfo();
    EXPECT_EQ(info.orientation_, O_ISOMETRIC);
    // The generated map: 22 x 18 tiles of 64 x 32 pixels.
    EXPECT_NEAR(info.GetMapWidth(), 40.0f * 0.32f, 1e-4f);
    // Isometric extent again: 22 + 18 = 40 half tiles, 12.8 x 6.4 units.
    EXPECT_NEAR(info.GetMapHeight(), 40.0f * 0.16f, 1e-4f);
    // A copy, kept for the comparison after the camera has been moved at the end.
    const Vector3 camera = app->cameraNode->GetPosition();
    EXPECT_NEAR(camera.x_, info.GetMapWidth() * 0.5f, 1e-4f);
    EXPECT_NEAR(camera.y_, info.GetMapHeight() * 0.5f, 1e-4f);
    EXPECT_EQ(camera.z_, -10.0f);
    EXPECT_FLOAT_EQ(app->cameraNode->GetComponent<Camera>()->GetZoom(), 0.9f);

    // Two tile layers and an object layer with one object of each shape, through an external tileset.
    ASSERT_EQ(tileMap->GetNumLayers(), 3u);
    EXPECT_EQ(tileMap->GetLayer(0)->GetLayerType(), LT_TILE_LAYER);
    EXPECT_EQ(tileMap->GetLayer(1)->GetLayerType(), LT_TILE_LAYER);
    EXPECT_EQ(tileMap->GetLayer(2)->GetLayerType(), LT_OBJECT_GROUP);
    // One quad for each of the 396 cells: the ground layer has no empty tile.
    EXPECT_EQ(tileMap->GetLayer(0)->GetNumQuads(), 22u * 18u);
    EXPECT_EQ(tileMap->GetLayer(2)->GetNumObjects(), 6u);
    EXPECT_EQ(tileMap->GetTmxFile()->GetProperties().GetProperty("title"), "Grass and water");

    // One texture for every layer: one draw call.
    h.Step(3);
    EXPECT_EQ(h.GetContext()->GetSubsystem<Renderer>()->GetNumDrawCalls(), 1u);

    // The pan-and-zoom camera: D moves it right at 4 units per second.
    h.Script("3 keydown D\n13 keyup D\n");
    // Runs frames 3 to 14. D is down for the ten frames 3 to 12, so at 60 frames per second the
    // camera moves 4 * 10 / 60, about 0.667 units, and the steps after the release add nothing.
    h.Step(12);
    EXPECT_NEAR(app->cameraNode->GetPosition().x_, camera.x_ + 4.0f * 10.0f / 60.0f, 1e-3f);
}

// The file object stays the same while its contents are replaced, so comparing pointers cannot
// tell the map that its layers are out of date.
TEST_F(TileMap2DTest, AReloadedFileIsNotReadThroughStaleLayersAndRebuildsWhenSetAgain)
{
    SharedPtr<TmxFile2D> file = Load(Map(Layer("<data encoding=\"csv\">1,1,1,1,1,1</data>")));
    ASSERT_TRUE(file);
    Node* node = scene_->CreateChild("TileMap");
    auto* tileMap = node->CreateComponent<TileMap2D>();
    tileMap->SetTmxFile(file);
    // Checked before the reload, so that the null answers afterwards are known to come from it.
    ASSERT_TRUE(tileMap->GetLayer(0)->GetTile(0, 0));

    // Differs from the first text in both gids and layer count, so a rebuild that kept part of the
    // old state would be noticed.
    const std::string text = Map(Layer("<data encoding=\"csv\">2,2,2,2,2,2</data>") +
                                 Layer("<data encoding=\"csv\">3,3,3,3,3,3</data>", 3, 2, "Second"));
    MemoryBuffer buffer(text.data(), (unsigned)text.size());
    ASSERT_TRUE(file->Load(buffer));
    // The old layer points into what the reload replaced: it answers nothing instead.
    EXPECT_EQ(tileMap->GetLayer(0)->GetTmxLayer(), nullptr);
    EXPECT_EQ(tileMap->GetLayer(0)->GetTile(0, 0), nullptr);
    // Setting the pointer it already has must still rebuild. A shortcut for an unchanged file
    // would leave the old layers answering null.
    tileMap->SetTmxFile(file);
    ASSERT_EQ(tileMap->GetNumLayers(), 2u);
    EXPECT_EQ(tileMap->GetLayer(0)->GetTile(0, 0)->gid_, 2u);
    // One child node for each new layer. A third would mean that the old layer's node was left
    // behind.
    EXPECT_EQ(node->GetNumChildren(), 2u);
}

// The map and the effect are saved as references to their files, and the parts made from the map
// are built again on loading.
TEST_F(TileMap2DTest, AMapAndAnEmitterSurviveASceneSaveAndLoad)
{
    Node* mapNode = scene_->CreateChild("TileMap");
    // Taken from the cache under its resource name, which the loaded scene needs to find the same
    // file again.
    mapNode->CreateComponent<TileMap2D>()->SetTmxFile(
        env_.cache_->GetResource<TmxFile2D>("Kelo2D/isometric_grass_and_water.tmx"));
    Node* emitterNode = scene_->CreateChild("Sun");
    auto* emitter = emitterNode->CreateComponent<ParticleEmitter2D>();
    emitter->SetEffect(env_.cache_->GetResource<ParticleEffect2D>("Kelo2D/sun.pex"));
    // The emitter's own settings, looked for again after loading to show that they come back along
    // with the effect.
    emitter->SetMaxParticles(50);
    emitter->SetLayer(2);

    VectorBuffer saved;
    ASSERT_TRUE(scene_->SaveXML(saved));
    // The size is passed because the buffer holds plain bytes with no terminating zero to rely on.
    const std::string text(reinterpret_cast<const char*>(saved.GetData()), saved.GetSize());
    // The layers' nodes are made from the file: they are not saved.
    EXPECT_EQ(text.find("TileMapLayer"), std::string::npos);

    SharedPtr<Scene> loaded(new Scene(env_.context_));
    MemoryBuffer source(saved.GetData(), saved.GetSize());
    ASSERT_TRUE(loaded->LoadXML(source));
    Node* loadedMap = loaded->GetChild("TileMap");
    ASSERT_TRUE(loadedMap);
    auto* tileMap = loadedMap->GetComponent<TileMap2D>();
    ASSERT_TRUE(tileMap && tileMap->GetTmxFile());
    EXPECT_EQ(tileMap->GetNumLayers(), 3u);
    // Three layers and three children: the nodes were built once from the file. Had they been
    // saved too, there would be more children than layers.
    EXPECT_EQ(loadedMap->GetNumChildren(), 3u);
    auto* loadedEmitter = loaded->GetChild("Sun")->GetComponent<ParticleEmitter2D>();
    ASSERT_TRUE(loadedEmitter && loadedEmitter->GetEffect());
    EXPECT_EQ(loadedEmitter->GetEffect()->GetName(), "Kelo2D/sun.pex");
    EXPECT_EQ(loadedEmitter->GetMaxParticles(), 50);
    EXPECT_EQ(loadedEmitter->GetLayer(), 2);
}
