// The 2D particle sample's effects, in the particle designer format (.pex), and their textures:
// a warm additive sun and a green spiral that circles its centre. Values are in pixels as the
// format has them; the engine turns them into world units.

#include "../Generators.h"
#include "../common/FileOut.h"
#include "../media/Canvas.h"

#include <cstdio>
#include <string>

namespace Kelo::AssetGen
{

namespace
{
/// A white disc fading to transparent at its rim: tinted by the particles' colours.
Canvas PaintGlow(int size, float hardness)
{
    Canvas canvas(size, size);
    const float c = 0.5f * (float)size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The half pixel measures from pixel centres, which keeps the disc symmetric. d is
            // about 1 at the middle of each canvas edge and larger in the corners, where alpha
            // stays 0.
            const float d = std::hypot((float)x + 0.5f - c, (float)y + 0.5f - c) / c;
            const float core = 1.0f - SmoothStep(0.0f, 1.0f, d);
            // A higher hardness gives a fuller disc. Halfway out core is 0.5, so hardness 1 gives
            // alpha 0.5, while 0.3 gives 0.5 to the power of 1.7, about 0.31. Keep hardness below
            // 2: at 2 the exponent is 0 and even the corners turn opaque.
            const float alpha = Saturate(std::pow(core, 2.0f - hardness));
            // The colour stays white even at alpha 0, so mixing neighbouring texels has no dark
            // colour to pull in at the rim.
            canvas.At(x, y) = {1.0f, 1.0f, 1.0f, alpha};
        }
    return canvas;
}

// Settings chosen per effect; ToPex writes the rest of the format as fixed values. texture is a
// borrowed pointer, so its string must live until ToPex returns.
struct PexValues
{
    const char* texture;
    int emitterType;
    float positionVariance;
    float speed, speedVariance;
    float lifeSpan, lifeSpanVariance;
    float angle, angleVariance;
    float gravityY;
    float radialAcceleration, tangentialAcceleration;
    float startColor[4], startColorVariance[4], finishColor[4];
    int maxParticles;
    float startSize, startSizeVariance, finishSize, finishSizeVariance;
    float maxRadius, maxRadiusVariance, minRadius;
    float rotatePerSecond, rotatePerSecondVariance;
    float rotationStart, rotationEnd;
    int blendSource, blendDestination;
};

// Builds the XML from two formatted blocks with the colours between them. The numbers get a
// decimal point only while the C locale uses one. The texture name goes in unescaped, so it must
// not hold quotes, ampersands or angle brackets.
std::string ToPex(const PexValues& v)
{
    char buffer[4096];
    auto color = [](const char* name, const float* c)
    {
        char line[160];
        std::snprintf(line, sizeof line, "  <%s red=\"%.2f\" green=\"%.2f\" blue=\"%.2f\" alpha=\"%.2f\"/>\n", name,
                      c[0], c[1], c[2], c[3]);
        return std::string(line);
    };
    std::string text = "<?xml version=\"1.0\"?>\n<particleEmitterConfig>\n";
    // Arguments are matched to the placeholders by position alone. positionVariance is passed
    // twice because the spread is the same in x and y.
    std::snprintf(buffer, sizeof buffer,
                  "  <texture name=\"%s\"/>\n"
                  "  <sourcePosition x=\"0.00\" y=\"0.00\"/>\n"
                  "  <sourcePositionVariance x=\"%.2f\" y=\"%.2f\"/>\n"
                  "  <speed value=\"%.2f\"/>\n"
                  "  <speedVariance value=\"%.2f\"/>\n"
                  "  <particleLifeSpan value=\"%.4f\"/>\n"
                  "  <particleLifespanVariance value=\"%.4f\"/>\n"
                  "  <angle value=\"%.2f\"/>\n"
                  "  <angleVariance value=\"%.2f\"/>\n"
                  "  <gravity x=\"0.00\" y=\"%.2f\"/>\n"
                  "  <radialAcceleration value=\"%.2f\"/>\n"
                  "  <tangentialAcceleration value=\"%.2f\"/>\n"
                  "  <radialAccelVariance value=\"0.00\"/>\n"
                  "  <tangentialAccelVariance value=\"0.00\"/>\n",
                  v.texture, v.positionVariance, v.positionVariance, v.speed, v.speedVariance, v.lifeSpan,
                  v.lifeSpanVariance, v.angle, v.angleVariance, v.gravityY, v.radialAcceleration,
                  v.tangentialAcceleration);
    // Must be appended before the next snprintf reuses the buffer.
    text += buffer;
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    text += color("startColor", v.startColor);
    text += color("startColorVariance", v.startColorVariance);
    text += color("finishColor", v.finishColor);
    text += color("finishColorVariance", none);
    // The arguments follow the text here, not the field order of PexValues. XML names are
    // case-sensitive, so the uneven capitals must stay. A duration of -1 lets the emitter run
    // without end.
    std::snprintf(buffer, sizeof buffer,
                  "  <maxParticles value=\"%d\"/>\n"
                  "  <startParticleSize value=\"%.2f\"/>\n"
                  "  <startParticleSizeVariance value=\"%.2f\"/>\n"
                  "  <finishParticleSize value=\"%.2f\"/>\n"
                  "  <FinishParticleSizeVariance value=\"%.2f\"/>\n"
                  "  <duration value=\"-1.00\"/>\n"
                  "  <emitterType value=\"%d\"/>\n"
                  "  <maxRadius value=\"%.2f\"/>\n"
                  "  <maxRadiusVariance value=\"%.2f\"/>\n"
                  "  <minRadius value=\"%.2f\"/>\n"
                  "  <minRadiusVariance value=\"0.00\"/>\n"
                  "  <rotatePerSecond value=\"%.2f\"/>\n"
                  "  <rotatePerSecondVariance value=\"%.2f\"/>\n"
                  "  <blendFuncSource value=\"%d\"/>\n"
                  "  <blendFuncDestination value=\"%d\"/>\n"
                  "  <rotationStart value=\"%.2f\"/>\n"
                  "  <rotationStartVariance value=\"0.00\"/>\n"
                  "  <rotationEnd value=\"%.2f\"/>\n"
                  "  <rotationEndVariance value=\"0.00\"/>\n",
                  v.maxParticles, v.startSize, v.startSizeVariance, v.finishSize, v.finishSizeVariance, v.emitterType,
                  v.maxRadius, v.maxRadiusVariance, v.minRadius, v.rotatePerSecond, v.rotatePerSecondVariance,
                  v.blendSource, v.blendDestination, v.rotationStart, v.rotationEnd);
    text += buffer;
    text += "</particleEmitterConfig>\n";
    return text;
}

bool WriteText(const std::string& path, const std::string& text)
{
    return WriteFileBytes(path, text.data(), text.size());
}

// GL blend factors as the format stores them.
constexpr int GL_ONE = 1;
constexpr int GL_SRC_ALPHA = 770;
} // namespace

// dataDir must end with a separator, because the folder name is appended directly. &= does not
// short-circuit, so after a failed file the others are still attempted, and the result is true
// only if every write succeeded.
bool GenerateParticles2D(const std::string& dataDir)
{
    const std::string dir = dataDir + "Kelo2D/";
    bool ok = SaveCanvasPng(PaintGlow(64, 0.3f), dir + "sun.png", 4);
    ok &= SaveCanvasPng(PaintGlow(32, 1.0f), dir + "greenspiral.png", 4);

    // The sun: a hot core of short-lived sparks flung out in every direction and pulled back a
    // little, yellow turning to a fading red, added onto what lies behind.
    PexValues sun{};
    sun.texture = "sun.png";
    sun.emitterType = 0;
    sun.positionVariance = 6.0f;
    sun.speed = 90.0f;
    sun.speedVariance = 40.0f;
    sun.lifeSpan = 0.9f;
    // Lives last from 0.5 to 1.3 seconds, so the sparks do not die in step.
    sun.lifeSpanVariance = 0.4f;
    sun.angle = 90.0f;
    sun.angleVariance = 360.0f;
    // Negative pulls towards the centre: in 0.9 seconds a spark of speed 90 gets about 81 - 0.5 *
    // 60 * 0.81 = 57 pixels out instead of 81.
    sun.radialAcceleration = -60.0f;
    sun.tangentialAcceleration = 20.0f;
    // The start alpha is low because overlapping sparks add up. The finish alpha of 0 lets them
    // vanish without a pop.
    const float sunStart[4] = {1.0f, 0.5f, 0.12f, 0.32f}, sunStartVar[4] = {0.0f, 0.12f, 0.1f, 0.15f},
                sunFinish[4] = {1.0f, 0.18f, 0.02f, 0.0f};
    std::copy(sunStart, sunStart + 4, sun.startColor);
    std::copy(sunStartVar, sunStartVar + 4, sun.startColorVariance);
    std::copy(sunFinish, sunFinish + 4, sun.finishColor);
    sun.maxParticles = 300;
    sun.startSize = 70.0f;
    sun.startSizeVariance = 25.0f;
    sun.finishSize = 20.0f;
    sun.finishSizeVariance = 10.0f;
    // The source is scaled by its alpha and the background is kept whole, so overlap only
    // brightens.
    sun.blendSource = GL_SRC_ALPHA;
    sun.blendDestination = GL_ONE;
    ok &= WriteText(dir + "sun.pex", ToPex(sun));

    // The spiral: particles born on a circle at one angle circle inwards while they fade, so that
    // the live ones lie along one turning arm from the rim to the centre.
    PexValues spiral{};
    spiral.texture = "greenspiral.png";
    // Type 1 moves particles by radius and angle, so speed and gravity stay at the zero that {}
    // gave them.
    spiral.emitterType = 1;
    spiral.lifeSpan = 3.0f;
    spiral.lifeSpanVariance = 0.1f;
    spiral.angle = 0.0f;
    // The small spreads in angle, radius and turning speed keep the arm narrow; wide ones would
    // smear it into a disc.
    spiral.angleVariance = 4.0f;
    const float spiralStart[4] = {0.35f, 1.0f, 0.35f, 0.9f}, spiralStartVar[4] = {0.1f, 0.0f, 0.1f, 0.1f},
                spiralFinish[4] = {0.05f, 0.55f, 0.15f, 0.0f};
    std::copy(spiralStart, spiralStart + 4, spiral.startColor);
    std::copy(spiralStartVar, spiralStartVar + 4, spiral.startColorVariance);
    std::copy(spiralFinish, spiralFinish + 4, spiral.finishColor);
    spiral.maxParticles = 300;
    spiral.startSize = 36.0f;
    spiral.startSizeVariance = 6.0f;
    spiral.finishSize = 8.0f;
    spiral.finishSizeVariance = 2.0f;
    // The radius shrinks from here to minRadius over a particle's life: 1.5 seconds into a life of
    // 3 it is 110.
    spiral.maxRadius = 220.0f;
    spiral.maxRadiusVariance = 8.0f;
    spiral.minRadius = 0.0f;
    // Over 3 seconds this makes 480 degrees, so the arm winds one and a third times around the
    // centre.
    spiral.rotatePerSecond = 160.0f;
    spiral.rotatePerSecondVariance = 6.0f;
    spiral.rotationStart = 0.0f;
    spiral.rotationEnd = 360.0f;
    spiral.blendSource = GL_SRC_ALPHA;
    spiral.blendDestination = GL_ONE;
    ok &= WriteText(dir + "greenspiral.pex", ToPex(spiral));
    return ok;
}

} // namespace Kelo::AssetGen
