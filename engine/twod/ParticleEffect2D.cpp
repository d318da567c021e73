/*
 * Turns a particle designer XML file into the numbers an emitter draws its particles from.
 * BeginLoad parses the XML, hands the root element to a PexReader for lookups that ignore case,
 * and fills the members, scaling lengths from pixels to world units. EndLoad then fetches the
 * sprite through the texture name that BeginLoad stored, so it must run second. Either step
 * reports failure by setting a load error and returning false.
 */
#include "twod/ParticleEffect2D.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "io/FileUtils.h"
#include "resource/ResourceCache.h"
#include "resource/XMLFile.h"
#include "twod/Drawable2D.h"
#include "twod/Sprite2D.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace Kelo
{

namespace
{
// GL blend factors as particle designer files store them.
constexpr int GL_ZERO = 0;
constexpr int GL_ONE = 1;
constexpr int GL_SRC_ALPHA = 0x0302;
constexpr int GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int GL_DST_ALPHA = 0x0304;
constexpr int GL_ONE_MINUS_DST_ALPHA = 0x0305;
constexpr int GL_DST_COLOR = 0x0306;

/// The file's elements by lower-case name: editors disagree on the case of some names
/// ("particleLifespanVariance", "FinishParticleSizeVariance").
class PexReader
{
public:
    // Indexes the direct child elements under lower-case names; comments and text nodes are
    // skipped. The stored nodes are handles into the XML document, so the document must outlive
    // the reader.
    explicit PexReader(pugi::xml_node root)
    {
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element)
                elements_.emplace(ToLower(child.name()), child);
    }

    // Lower-cases the name asked for as well, so callers may use any spelling. A missing element
    // gives a null node, whose attributes then read as 0 in Number.
    pugi::xml_node Get(const char* name) const
    {
        auto it = elements_.find(ToLower(name));
        return it != elements_.end() ? it->second : pugi::xml_node();
    }

    float Value(const char* name) { return Number(Get(name), "value", name); }
    Vector2 XY(const char* name)
    {
        pugi::xml_node node = Get(name);
        return Vector2(Number(node, "x", name), Number(node, "y", name));
    }
    Color RGBA(const char* name)
    {
        pugi::xml_node node = Get(name);
        return Color(Number(node, "red", name), Number(node, "green", name), Number(node, "blue", name),
                     Number(node, "alpha", name));
    }

    /// The first value that was not a finite number, for the load error.
    const std::string& GetBadValue() const { return badValue_; }

private:
    // Reads one attribute, with 0 for a missing one. NaN or infinity also becomes 0 so that
    // parsing can go on, and the first such place is remembered: a bad speed is kept as "speed
    // value".
    float Number(pugi::xml_node node, const char* attribute, const char* name)
    {
        const float value = node.attribute(attribute).as_float(0.0f);
        if (!std::isfinite(value))
        {
            if (badValue_.empty())
                badValue_ = std::string(name) + " " + attribute;
            return 0.0f;
        }
        return value;
    }

    std::multimap<std::string, pugi::xml_node> elements_;
    std::string badValue_;
};
} // namespace

ParticleEffect2D::ParticleEffect2D(Context* context) : Resource(context)
{
}

ParticleEffect2D::~ParticleEffect2D() = default;

void ParticleEffect2D::RegisterObject(Context* context)
{
    context->RegisterFactory<ParticleEffect2D>();
}

// Looks for an exact match of both factors. For example 770 and 1 (0x0302 and 1) match
// GL_SRC_ALPHA with GL_ONE and give BLEND_ADDALPHA.
BlendMode ParticleEffect2D::BlendModeFromGL(int source, int destination)
{
    struct Pair
    {
        int source_, destination_;
        BlendMode mode_;
    };
    static const Pair pairs[] = {
        {GL_ONE, GL_ZERO, BLEND_REPLACE},
        {GL_ONE, GL_ONE, BLEND_ADD},
        {GL_DST_COLOR, GL_ZERO, BLEND_MULTIPLY},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, BLEND_ALPHA},
        {GL_SRC_ALPHA, GL_ONE, BLEND_ADDALPHA},
        {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, BLEND_PREMULALPHA},
        {GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, BLEND_INVDESTALPHA},
    };
    for (const Pair& pair : pairs)
        if (pair.source_ == source && pair.destination_ == destination)
            return pair.mode_;
    return BLEND_ALPHA;
}

bool ParticleEffect2D::BeginLoad(Deserializer& source)
{
    // The old sprite goes first, since the texture name is about to be replaced; EndLoad sets the
    // new one.
    sprite_.Reset();
    XMLFile xml(context_);
    if (!xml.BeginLoad(source))
    {
        SetLoadError(xml.GetLoadError().empty() ? "malformed XML" : xml.GetLoadError());
        return false;
    }
    pugi::xml_node root = xml.GetRoot("particleEmitterConfig");
    if (!root)
    {
        SetLoadError("no particleEmitterConfig element");
        return false;
    }
    // Borrows nodes from xml, which is declared earlier and therefore destroyed later.
    PexReader pex(root);
    textureName_ = pex.Get("texture").attribute("name").as_string();
    if (textureName_.empty())
    {
        SetLoadError("no texture name");
        return false;
    }

    // A missing emitterType reads as 0 and means gravity. One that is not finite also passes here
    // as 0, but is rejected by the bad value check further down.
    const int type = (int)pex.Value("emitterType");
    if (type != EMITTER_TYPE_GRAVITY && type != EMITTER_TYPE_RADIAL)
    {
        SetLoadError("emitterType " + std::to_string(type) + " is neither 0 (gravity) nor 1 (radial)");
        return false;
    }
    emitterType_ = (EmitterType2D)type;

    // Pixels of the designer become world units.
    const float px = PIXEL_SIZE;
    // From here on, factors of px mark lengths, speeds, accelerations and sizes: 250 pixels become
    // 2.5 world units. Times, angles and colours are taken unscaled.
    sourcePosition_ = pex.XY("sourcePosition") * px;
    sourcePositionVariance_ = pex.XY("sourcePositionVariance") * px;
    speed_ = pex.Value("speed") * px;
    speedVariance_ = pex.Value("speedVariance") * px;
    particleLifeSpan_ = pex.Value("particleLifeSpan");
    // The spelling differs from particleLifeSpan above, which does not matter because the lookup
    // ignores case.
    particleLifeSpanVariance_ = pex.Value("particleLifespanVariance");
    angle_ = pex.Value("angle");
    angleVariance_ = pex.Value("angleVariance");
    gravity_ = pex.XY("gravity") * px;
    radialAcceleration_ = pex.Value("radialAcceleration") * px;
    radialAccelerationVariance_ = pex.Value("radialAccelVariance") * px;
    tangentialAcceleration_ = pex.Value("tangentialAcceleration") * px;
    tangentialAccelerationVariance_ = pex.Value("tangentialAccelVariance") * px;
    startColor_ = pex.RGBA("startColor");
    startColorVariance_ = pex.RGBA("startColorVariance");
    finishColor_ = pex.RGBA("finishColor");
    finishColorVariance_ = pex.RGBA("finishColorVariance");
    startParticleSize_ = pex.Value("startParticleSize") * px;
    startParticleSizeVariance_ = pex.Value("startParticleSizeVariance") * px;
    finishParticleSize_ = pex.Value("finishParticleSize") * px;
    finishParticleSizeVariance_ = pex.Value("finishParticleSizeVariance") * px;
    // A file without a duration emits for ever, as one with a negative one.
    duration_ = pex.Get("duration") ? pex.Value("duration") : -1.0f;
    maxRadius_ = pex.Value("maxRadius") * px;
    maxRadiusVariance_ = pex.Value("maxRadiusVariance") * px;
    minRadius_ = pex.Value("minRadius") * px;
    minRadiusVariance_ = pex.Value("minRadiusVariance") * px;
    // Degrees per second in the file and in the member, so no pixel scale applies.
    rotatePerSecond_ = pex.Value("rotatePerSecond");
    rotatePerSecondVariance_ = pex.Value("rotatePerSecondVariance");
    rotationStart_ = pex.Value("rotationStart");
    rotationStartVariance_ = pex.Value("rotationStartVariance");
    rotationEnd_ = pex.Value("rotationEnd");
    rotationEndVariance_ = pex.Value("rotationEndVariance");
    // When both factors are missing they read as 0 and 0, a pair that is not in the table, so the
    // effect falls back to alpha blending.
    blendMode_ = BlendModeFromGL((int)pex.Value("blendFuncSource"), (int)pex.Value("blendFuncDestination"));
    // One check covers the numbers read so far, since the reader keeps the first bad one.
    if (!pex.GetBadValue().empty())
    {
        SetLoadError(pex.GetBadValue() + " is not a finite number");
        return false;
    }

    const float maxParticles = pex.Value("maxParticles");
    // Clamped while still a float, because converting a float beyond the range of int is
    // undefined. A request for -5 gives 0 and one for 250000 gives 100000; the latter still loads,
    // with a warning.
    maxParticles_ = (int)std::clamp(maxParticles, 0.0f, (float)MAX_PARTICLES_LIMIT);
    if (maxParticles > (float)MAX_PARTICLES_LIMIT)
        KELO_LOGWARNINGF("%s asks for %.0f particles; emitting at most %d", GetName().c_str(), maxParticles,
                         MAX_PARTICLES_LIMIT);
    return true;
}

bool ParticleEffect2D::EndLoad()
{
    // The texture's path is relative to the effect's file.
    auto* cache = GetSubsystem<ResourceCache>();
    // The folder and the texture name are joined as they are: effects/fire.pex naming spark.png
    // asks for effects/spark.png. Without a cache the sprite stays null and ends in the same load
    // error as a failed fetch.
    sprite_ = cache ? cache->GetResource<Sprite2D>(GetPath(GetName()) + textureName_) : nullptr;
    if (!sprite_)
    {
        SetLoadError("its texture " + textureName_ + " cannot be loaded");
        return false;
    }
    return true;
}

} // namespace Kelo
