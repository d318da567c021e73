/*
 * Holds the render state of a surface (techniques, textures, shader parameters, parameter
 * animations and raster settings) and reads it from XML. Loading runs in two stages: BeginLoad
 * keeps the text and proves it parses, then EndLoad parses it again and hands the root to Load,
 * which resets the material to its defaults and fills it from the child elements. Animations write
 * through SetShaderParameter on an update event, and UpdateEventSubscription ties that
 * subscription to whether animations_ has entries. Changes to textures and shader parameters raise
 * version_, as does a finished Load. FindTechnique depends on the order SortTechniques gives the
 * list.
 */
#include "render/Material.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Texture2D.h"
#include "graphics/TextureCube.h"
#include "io/Deserializer.h"
#include "math/MathString.h"
#include "render/Renderer.h"
#include "render/Technique.h"
#include "resource/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/SceneEvents.h"

#include <algorithm>
#include <pugixml.hpp>

namespace Kelo
{

namespace
{
// Lives at namespace scope so that GetShaderParameter can return a reference to it for a missing
// name without the reference dangling.
const Variant EMPTY_VARIANT;

// Case and surrounding spaces don't matter, so " Clamp " gives WM_CLAMP. Text that matches neither
// word, including a missing attribute, falls back to looping.
WrapMode ParseWrapMode(const std::string& text)
{
    const std::string lower = ToLower(Trim(text));
    if (lower == "once")
        return WM_ONCE;
    if (lower == "clamp")
        return WM_CLAMP;
    return WM_LOOP;
}
} // namespace

Material::Material(Context* context) : Resource(context)
{
    ResetToDefaults();
}

Material::~Material() = default;

void Material::RegisterObject(Context* context)
{
    context->RegisterFactory<Material>();
}

// Shared by the constructor and Load, so a loaded material starts from the same state as a new one
// and elements absent from the file keep these values.
void Material::ResetToDefaults()
{
    techniques_.clear();
    textures_.clear();
    parameters_.clear();
    animations_.clear();
    // Has to come after animations_.clear(): the empty list is what makes it drop the update
    // subscription.
    UpdateEventSubscription();
    SetShaderParameter("UOffset", Vector4(1.0f, 0.0f, 0.0f, 0.0f));
    SetShaderParameter("VOffset", Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    SetShaderParameter("MatDiffColor", Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    SetShaderParameter("MatEmissiveColor", Vector3(0.0f, 0.0f, 0.0f));
    SetShaderParameter("MatEnvMapColor", Vector3(1.0f, 1.0f, 1.0f));
    SetShaderParameter("MatSpecColor", Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    cullMode_ = CULL_CCW;
    shadowCullMode_ = CULL_CCW;
    fillMode_ = FILL_SOLID;
    constantBias_ = 0.0f;
    slopeScaledBias_ = 0.0f;
    renderOrder_ = DEFAULT_RENDER_ORDER;
    alphaToCoverage_ = false;
    occlusion_ = true;
    vertexShaderDefines_.clear();
    pixelShaderDefines_.clear();
    ++version_;
}

// Reads from the source's current position to its end and parses only to reject bad input early;
// the document is discarded and loadText_ carries the data to EndLoad. An empty file skips the
// read and then fails as an XML error, since it has no document element.
bool Material::BeginLoad(Deserializer& source)
{
    const unsigned size = source.GetSize() - source.GetPosition();
    loadText_.assign(size, '\0');
    if (size && source.Read(loadText_.data(), size) != size)
    {
        SetLoadError("could not read the file");
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(loadText_.data(), loadText_.size());
    if (!result)
    {
        SetLoadError(std::string("XML error: ") + result.description());
        return false;
    }
    if (std::string(doc.document_element().name()) != "material")
    {
        SetLoadError("root element is not <material>");
        return false;
    }
    return true;
}

bool Material::EndLoad()
{
    pugi::xml_document doc;
    doc.load_buffer(loadText_.data(), loadText_.size());
    // The text can go before Load runs because load_buffer made the document its own copy.
    loadText_.clear();
    return Load(doc.document_element());
}

// The reset happens before the root name is checked, so a call that fails on a wrong root leaves
// the material at its defaults, not in its former state. Unusable techniques, textures, parameters
// and animations are skipped without failing the load.
bool Material::Load(const pugi::xml_node& root)
{
    ResetToDefaults();
    if (std::string(root.name()) != "material")
    {
        SetLoadError("root element is not <material>");
        return false;
    }
    auto* cache = GetSubsystem<ResourceCache>();

    for (pugi::xml_node e = root.child("technique"); e; e = e.next_sibling("technique"))
    {
        Technique* technique = cache ? cache->GetResource<Technique>(e.attribute("name").as_string()) : nullptr;
        // A missing technique was logged by the cache; the material keeps the others.
        if (!technique)
            continue;
        TechniqueEntry entry;
        entry.technique_ = technique;
        // The clamp keeps the cast within the known levels: -3 becomes 0 and a number above
        // QUALITY_HIGH becomes QUALITY_HIGH.
        entry.qualityLevel_ = (MaterialQuality)Clamp(e.attribute("quality").as_int(0), 0, (int)QUALITY_HIGH);
        entry.lodDistance_ = e.attribute("loddistance").as_float(0.0f);
        techniques_.push_back(entry);
    }
    // Must follow the loop, because FindTechnique takes the first entry that fits and the file may
    // list techniques in any order.
    SortTechniques();

    for (pugi::xml_node e = root.child("texture"); e; e = e.next_sibling("texture"))
    {
        // An element without a unit attribute means the diffuse unit, whereas an attribute with an
        // unknown name yields MAX_TEXTURE_UNITS and is skipped with a warning.
        const unsigned unit =
            e.attribute("unit") ? ParseTextureUnitName(e.attribute("unit").as_string()) : (unsigned)TU_DIFFUSE;
        if (unit >= MAX_TEXTURE_UNITS)
        {
            KELO_LOGWARNING("Material " + GetName() + ": unknown texture unit " + e.attribute("unit").as_string());
            continue;
        }
        const std::string name = e.attribute("name").as_string();
        if (name.empty() || !cache)
            continue;
        Texture* texture = nullptr;
        // The extension picks the resource type: an .xml name is loaded as a cube map and other
        // names as a 2D texture.
        if (EndsWith(ToLower(name), ".xml"))
            texture = cache->GetResource<TextureCube>(name);
        else
            texture = cache->GetResource<Texture2D>(name);
        if (texture)
            SetTexture(unit, texture);
    }

    for (pugi::xml_node e = root.child("parameter"); e; e = e.next_sibling("parameter"))
    {
        const std::string name = e.attribute("name").as_string();
        if (!name.empty())
            SetShaderParameter(name, ParseShaderParameterValue(e.attribute("value").as_string()));
    }

    for (pugi::xml_node e = root.child("parameteranimation"); e; e = e.next_sibling("parameteranimation"))
    {
        const std::string name = e.attribute("name").as_string();
        ValueAnimation* animation =
            cache ? cache->GetResource<ValueAnimation>(e.attribute("animation").as_string()) : nullptr;
        if (!name.empty() && animation)
            SetShaderParameterAnimation(name, animation, ParseWrapMode(e.attribute("wrapmode").as_string()),
                                        e.attribute("speed").as_float(1.0f));
    }

    if (pugi::xml_node e = root.child("cull"))
        cullMode_ = ParseCullMode(e.attribute("value").as_string(), CULL_CCW);
    if (pugi::xml_node e = root.child("shadowcull"))
        shadowCullMode_ = ParseCullMode(e.attribute("value").as_string(), CULL_CCW);
    if (pugi::xml_node e = root.child("fill"))
    {
        const std::string fill = ToLower(e.attribute("value").as_string());
        fillMode_ = fill == "wireframe" ? FILL_WIREFRAME : fill == "point" ? FILL_POINT : FILL_SOLID;
    }
    if (pugi::xml_node e = root.child("depthbias"))
        SetDepthBias(e.attribute("constant").as_float(0.0f), e.attribute("slopescaled").as_float(0.0f));
    // Clamped before the narrowing cast, so 300 is stored as 255 instead of wrapping round to 44.
    if (pugi::xml_node e = root.child("renderorder"))
        renderOrder_ = (unsigned char)Clamp(e.attribute("value").as_int(DEFAULT_RENDER_ORDER), 0, 255);
    if (pugi::xml_node e = root.child("alphatocoverage"))
        alphaToCoverage_ = e.attribute("enable").as_bool(false);
    if (pugi::xml_node e = root.child("occlusion"))
        occlusion_ = e.attribute("enable").as_bool(true);
    if (pugi::xml_node e = root.child("shader"))
    {
        vertexShaderDefines_ = e.attribute("vsdefines").as_string();
        pixelShaderDefines_ = e.attribute("psdefines").as_string();
    }
    // Covers the fields assigned directly above, such as the cull modes and shader defines, which
    // bypass the setters that raise the version.
    ++version_;
    return true;
}

// Orders by LOD distance, farthest first, then by quality, highest first. The sort is stable, so
// entries equal in both keep their file order and the earlier one wins in FindTechnique.
void Material::SortTechniques()
{
    std::stable_sort(techniques_.begin(), techniques_.end(),
                     [](const TechniqueEntry& a, const TechniqueEntry& b)
                     {
                         if (a.lodDistance_ != b.lodDistance_)
                             return a.lodDistance_ > b.lodDistance_;
                         return a.qualityLevel_ > b.qualityLevel_;
                     });
}

void Material::SetNumTechniques(unsigned num)
{
    techniques_.resize(num);
}

// Writes the slot as given and does not sort. An index past the end grows the list: index 3 on a
// single entry makes four, and the gaps hold no technique, so the search in FindTechnique passes
// over them.
void Material::SetTechnique(unsigned index, Technique* technique, MaterialQuality quality, float lodDistance)
{
    if (index >= techniques_.size())
        techniques_.resize(index + 1);
    techniques_[index].technique_ = technique;
    techniques_[index].qualityLevel_ = quality;
    techniques_[index].lodDistance_ = lodDistance;
    ++version_;
}

// A null texture clears the unit, and an out-of-range unit is ignored without raising the version.
void Material::SetTexture(unsigned unit, Texture* texture)
{
    if (unit >= MAX_TEXTURE_UNITS)
        return;
    if (texture)
    {
        textures_[unit] = texture;
        // The renderer reloads tracked textures when the texture quality changes.
        if (auto* renderer = GetSubsystem<Renderer>())
            renderer->TrackTexture(texture);
    }
    else
        textures_.erase(unit);
    ++version_;
}

// Creates the parameter or overwrites it. The map is keyed by the hash, so the text of the name is
// stored beside the value.
void Material::SetShaderParameter(const std::string& name, const Variant& value)
{
    MaterialShaderParameter& parameter = parameters_[StringHash(name)];
    parameter.name_ = name;
    parameter.value_ = value;
    ++version_;
}

void Material::RemoveShaderParameter(const std::string& name)
{
    parameters_.erase(StringHash(name));
    ++version_;
}

// Keeps at most one animation per name: a second call replaces the first and restarts its time at
// zero, and a null animation removes it. The parameter's current value stays until the next update
// samples the animation.
void Material::SetShaderParameterAnimation(const std::string& name, ValueAnimation* animation, WrapMode wrapMode,
                                           float speed)
{
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const ParameterAnimation& a) { return a.name_ == name; });
    if (!animation)
    {
        if (it != animations_.end())
            animations_.erase(it);
        UpdateEventSubscription();
        return;
    }
    if (it == animations_.end())
    {
        animations_.push_back(ParameterAnimation());
        // Taken afresh because push_back may reallocate the vector and invalidate the old
        // iterator.
        it = animations_.end() - 1;
    }
    it->name_ = name;
    it->animation_ = animation;
    it->wrapMode_ = wrapMode;
    it->speed_ = speed;
    it->time_ = 0.0f;
    UpdateEventSubscription();
}

// The old subscription must go and subscribed_ be cleared first; otherwise UpdateEventSubscription
// would return early and the material would go on listening to the previous sender.
void Material::SetScene(Scene* scene)
{
    if (subscribed_)
    {
        UnsubscribeFromAllEvents();
        subscribed_ = false;
    }
    scene_ = scene;
    UpdateEventSubscription();
}

Scene* Material::GetScene() const
{
    return scene_.Get();
}

// Can be called after any change to animations_: it does nothing when the subscription already
// matches whether there are animations.
void Material::UpdateEventSubscription()
{
    if (animations_.empty())
    {
        if (subscribed_)
        {
            UnsubscribeFromAllEvents();
            subscribed_ = false;
        }
        return;
    }
    if (subscribed_)
        return;
    if (Scene* scene = scene_.Get())
        SubscribeToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE, &Material::HandleAnimationUpdate);
    else
        SubscribeToEvent(E_UPDATE, &Material::HandleAnimationUpdate);
    subscribed_ = true;
}

// Advances each animation by the time step times its speed. At speed 2 and steps of 0.25 the time
// grows by 0.5, so a one-shot animation ending at 1.0 finishes on the second update. Its last
// sampled value remains in the parameter.
void Material::HandleAnimationUpdate(StringHash, VariantMap& eventData)
{
    const float timeStep = eventData[Update::P_TIMESTEP].GetFloat();
    // Copy: a finished one-shot animation removes itself.
    std::vector<std::string> finished;
    for (ParameterAnimation& a : animations_)
    {
        a.time_ += timeStep * a.speed_;
        SetShaderParameter(a.name_, a.animation_->Sample(a.time_, a.wrapMode_));
        if (a.wrapMode_ == WM_ONCE && a.time_ >= a.animation_->GetEndTime())
            finished.push_back(a.name_);
    }
    // Removal waits until the loop above is done, since erasing from animations_ there would
    // invalidate its iterators.
    for (const std::string& name : finished)
        SetShaderParameterAnimation(name, nullptr);
}

// Out-of-range values are clamped, not rejected: a constant bias of 2 is stored as 1, and a
// slope-scaled bias of -20 as -16.
void Material::SetDepthBias(float constantBias, float slopeScaledBias)
{
    constantBias_ = Clamp(constantBias, -1.0f, 1.0f);
    slopeScaledBias_ = Clamp(slopeScaledBias, -16.0f, 16.0f);
}

void Material::SetVertexShaderDefines(const std::string& defines)
{
    vertexShaderDefines_ = defines;
    ++version_;
}

void Material::SetPixelShaderDefines(const std::string& defines)
{
    pixelShaderDefines_ = defines;
    ++version_;
}

// The copy refers to the same techniques, textures and animations but has its own parameter
// values, so changing a parameter on one leaves the other alone.
SharedPtr<Material> Material::Clone(const std::string& cloneName) const
{
    SharedPtr<Material> ret(new Material(context_));
    ret->SetName(cloneName);
    ret->techniques_ = techniques_;
    ret->textures_ = textures_;
    ret->parameters_ = parameters_;
    ret->cullMode_ = cullMode_;
    ret->shadowCullMode_ = shadowCullMode_;
    ret->fillMode_ = fillMode_;
    ret->constantBias_ = constantBias_;
    ret->slopeScaledBias_ = slopeScaledBias_;
    ret->renderOrder_ = renderOrder_;
    ret->alphaToCoverage_ = alphaToCoverage_;
    ret->occlusion_ = occlusion_;
    ret->vertexShaderDefines_ = vertexShaderDefines_;
    ret->pixelShaderDefines_ = pixelShaderDefines_;
    // Added through the setter so that the clone gets its own update subscription; its animations
    // start again from time zero.
    for (const ParameterAnimation& a : animations_)
        ret->SetShaderParameterAnimation(a.name_, a.animation_, a.wrapMode_, a.speed_);
    ret->scene_ = scene_;
    return ret;
}

Technique* Material::GetTechnique(unsigned index) const
{
    return index < techniques_.size() ? techniques_[index].technique_.Get() : nullptr;
}

// Returns the first entry whose quality is allowed and whose LOD distance has been reached. With
// entries sorted as (distance 50, quality 0), (0, 1), (0, 0), asking for quality 0 at distance 20
// skips the first as too far and the second as too high, and picks the third.
Technique* Material::FindTechnique(MaterialQuality quality, float lodDistance) const
{
    for (const TechniqueEntry& entry : techniques_)
    {
        if (entry.technique_ && entry.qualityLevel_ <= quality && lodDistance >= entry.lodDistance_)
            return entry.technique_;
    }
    // With no match the last entry serves, which after sorting has the smallest LOD distance and,
    // within that, the lowest quality. The result can still be null if that entry has no
    // technique.
    return techniques_.empty() ? nullptr : techniques_.back().technique_.Get();
}

Texture* Material::GetTexture(unsigned unit) const
{
    auto it = textures_.find(unit);
    return it != textures_.end() ? it->second.Get() : nullptr;
}

// The reference points into the parameter map when the name exists, so don't hold it across
// changes to the parameters.
const Variant& Material::GetShaderParameter(const std::string& name) const
{
    auto it = parameters_.find(StringHash(name));
    return it != parameters_.end() ? it->second.value_ : EMPTY_VARIANT;
}

ValueAnimation* Material::GetShaderParameterAnimation(const std::string& name) const
{
    for (const ParameterAnimation& a : animations_)
    {
        if (a.name_ == name)
            return a.animation_;
    }
    return nullptr;
}

// Accepts a name in any case or a plain decimal index, and returns MAX_TEXTURE_UNITS as the mark
// for unknown, which callers must test for. "-1" is unknown because the minus sign fails the digit
// check.
unsigned Material::ParseTextureUnitName(const std::string& name)
{
    const std::string lower = ToLower(Trim(name));
    static const std::pair<const char*, unsigned> names[] = {
        {"diffuse", TU_DIFFUSE},     {"diff", TU_DIFFUSE},        {"albedo", TU_DIFFUSE},
        {"normal", TU_NORMAL},       {"norm", TU_NORMAL},         {"specular", TU_SPECULAR},
        {"spec", TU_SPECULAR},       {"emissive", TU_EMISSIVE},   {"environment", TU_ENVIRONMENT},
        {"env", TU_ENVIRONMENT},     {"volume", TU_VOLUMEMAP},    {"custom1", TU_CUSTOM1},
        {"custom2", TU_CUSTOM2},     {"lightramp", TU_LIGHTRAMP}, {"lightshape", TU_LIGHTSHAPE},
        {"shadowmap", TU_SHADOWMAP}, {"zone", TU_ZONE},
    };
    for (const auto& [n, unit] : names)
    {
        if (lower == n)
            return unit;
    }
    // The empty check is needed because all_of is true for an empty range.
    if (!lower.empty() && std::all_of(lower.begin(), lower.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
        const int unit = ToInt(lower);
        if (unit >= 0 && unit < (int)MAX_TEXTURE_UNITS)
            return (unsigned)unit;
    }
    return MAX_TEXTURE_UNITS;
}

// The type follows from how many numbers the text holds: "0.5" gives a float and "1 0 0" a
// Vector3.
Variant Material::ParseShaderParameterValue(const std::string& value)
{
    float v[16] = {};
    const unsigned count = ParseFloats(value, v, 16);
    switch (count)
    {
    case 1:
        return Variant(v[0]);
    case 2:
        return Variant(Vector2(v[0], v[1]));
    case 3:
        return Variant(Vector3(v[0], v[1], v[2]));
    case 9:
        return Variant(Matrix3(v));
    case 12:
        return Variant(Matrix3x4(v));
    case 16:
        return Variant(Matrix4(v));
    // Four numbers land here, as do counts without a type of their own: five numbers keep the
    // first four.
    default:
        return Variant(Vector4(v[0], v[1], v[2], v[3]));
    }
}

} // namespace Kelo
