/*
 * Turns a technique XML element into a set of render passes. Each pass name maps to a process-wide
 * number, and a technique stores its passes in a vector at those numbers, so lookup by index needs
 * no string work. BeginLoad reads and parses the stream, then Load creates the passes and lays
 * their own attributes over the root's. Changing a pass's shaders or defines drops its cached
 * variations. The mode parsers return a default chosen by the caller when a word is unknown.
 */
#include "render/Technique.h"

#include "core/Context.h"
#include "core/StringUtils.h"
#include "graphics/ShaderVariation.h"
#include "io/Deserializer.h"

#include <mutex>
#include <pugixml.hpp>

namespace Kelo
{

namespace
{
// The map is built on first use. The static indices below ask for numbers during static
// initialization, and statics in other files may do so even earlier, when a map at namespace scope
// might not exist yet.
std::unordered_map<std::string, unsigned>& PassIndices()
{
    static std::unordered_map<std::string, unsigned> indices;
    return indices;
}

// Joins with one space and adds none when a side is empty: "DIFFMAP" and "AMBIENT" give "DIFFMAP
// AMBIENT", while "" and "AMBIENT" give "AMBIENT".
std::string JoinDefines(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + " " + b;
}
} // namespace

// The numbers follow the order in which names are first requested in the process, so compare
// against these variables, not against literals.
unsigned Technique::basePassIndex = Technique::GetPassIndex("base");
unsigned Technique::alphaPassIndex = Technique::GetPassIndex("alpha");
unsigned Technique::lightPassIndex = Technique::GetPassIndex("light");
unsigned Technique::litBasePassIndex = Technique::GetPassIndex("litbase");
unsigned Technique::litAlphaPassIndex = Technique::GetPassIndex("litalpha");
unsigned Technique::shadowPassIndex = Technique::GetPassIndex("shadow");

BlendMode ParseBlendMode(const std::string& text, BlendMode defaultMode)
{
    // The position in this table is cast to the enum, so the names must stay in BlendMode order. "
    // Add " is trimmed and lowercased to "add", found at position 1, and returned as (BlendMode)1.
    static const char* names[] = {"replace",     "add",          "multiply", "alpha",        "addalpha",
                                  "premulalpha", "invdestalpha", "subtract", "subtractalpha"};
    const std::string lower = ToLower(Trim(text));
    for (unsigned i = 0; i < MAX_BLENDMODES; ++i)
    {
        if (lower == names[i])
            return (BlendMode)i;
    }
    return defaultMode;
}

CompareMode ParseCompareMode(const std::string& text, CompareMode defaultMode)
{
    // Bound to the order of CompareMode in the same way. An unknown word gives defaultMode with no
    // error.
    static const char* names[] = {"always", "equal", "notequal", "less", "lessequal", "greater", "greaterequal"};
    const std::string lower = ToLower(Trim(text));
    for (unsigned i = 0; i < MAX_COMPAREMODES; ++i)
    {
        if (lower == names[i])
            return (CompareMode)i;
    }
    return defaultMode;
}

CullMode ParseCullMode(const std::string& text, CullMode defaultMode)
{
    const std::string lower = ToLower(Trim(text));
    if (lower == "none")
        return CULL_NONE;
    if (lower == "ccw")
        return CULL_CCW;
    if (lower == "cw")
        return CULL_CW;
    return defaultMode;
}

Pass::Pass(const std::string& name) : name_(ToLower(name)), index_(Technique::GetPassIndex(name))
{
    // Set in the constructor so that Load overrides it only when the element has a lighting
    // attribute.
    if (index_ == Technique::litBasePassIndex || index_ == Technique::lightPassIndex ||
        index_ == Technique::litAlphaPassIndex)
        lightingMode_ = LIGHTING_PERPIXEL;
}

Pass::~Pass() = default;

// Like the other three shader setters, this drops the cached variations even if the value is
// unchanged; without that, a cached pair would go on using the old shader.
void Pass::SetVertexShader(const std::string& name)
{
    vertexShaderName_ = name;
    ReleaseShaders();
}

void Pass::SetPixelShader(const std::string& name)
{
    pixelShaderName_ = name;
    ReleaseShaders();
}

void Pass::SetVertexShaderDefines(const std::string& defines)
{
    vertexShaderDefines_ = defines;
    ReleaseShaders();
}

void Pass::SetPixelShaderDefines(const std::string& defines)
{
    pixelShaderDefines_ = defines;
    ReleaseShaders();
}

void Pass::ReleaseShaders()
{
    // Destroys the ShaderPair entries, so a reference obtained from GetShaders must not be kept
    // across this call.
    shaders_.clear();
}

Technique::Technique(Context* context) : Resource(context)
{
}

Technique::~Technique() = default;

void Technique::RegisterObject(Context* context)
{
    context->RegisterFactory<Technique>();
}

bool Technique::BeginLoad(Deserializer& source)
{
    passes_.clear();
    // Only what remains after the current position is read. With nothing left the read is skipped
    // and the parser judges the empty text.
    const unsigned size = source.GetSize() - source.GetPosition();
    std::string text(size, '\0');
    if (size && source.Read(text.data(), size) != size)
    {
        SetLoadError("could not read the file");
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result)
    {
        SetLoadError(std::string("XML error: ") + result.description());
        return false;
    }
    return Load(doc.document_element());
}

bool Technique::Load(const pugi::xml_node& root)
{
    // Cleared before the root is checked, so a failed load does not leave passes from earlier
    // content.
    passes_.clear();
    if (std::string(root.name()) != "technique")
    {
        SetLoadError("root element is not <technique>");
        return false;
    }
    const std::string vs = root.attribute("vs").as_string();
    const std::string ps = root.attribute("ps").as_string();
    const std::string vsDefines = root.attribute("vsdefines").as_string();
    const std::string psDefines = root.attribute("psdefines").as_string();

    for (pugi::xml_node passElem = root.child("pass"); passElem; passElem = passElem.next_sibling("pass"))
    {
        const std::string name = passElem.attribute("name").as_string();
        if (name.empty())
        {
            SetLoadError("a pass has no name");
            passes_.clear();
            return false;
        }
        // A repeated name returns the pass already made. The second element replaces its shaders
        // and defines, but state it does not mention, such as blend, stays as the first one set
        // it.
        Pass* pass = CreatePass(name);
        // What counts is whether the attribute is present, not whether it has text: an empty vs
        // overrides the root's and then fails the shader check below.
        pass->SetVertexShader(passElem.attribute("vs") ? passElem.attribute("vs").as_string() : vs);
        pass->SetPixelShader(passElem.attribute("ps") ? passElem.attribute("ps").as_string() : ps);
        pass->SetVertexShaderDefines(JoinDefines(vsDefines, passElem.attribute("vsdefines").as_string()));
        pass->SetPixelShaderDefines(JoinDefines(psDefines, passElem.attribute("psdefines").as_string()));
        // State attributes are applied only when present; otherwise the Pass defaults hold:
        // replace blending, a less-equal depth test and depth writes on.
        if (passElem.attribute("blend"))
            pass->SetBlendMode(ParseBlendMode(passElem.attribute("blend").as_string(), BLEND_REPLACE));
        if (passElem.attribute("depthtest"))
        {
            const std::string test = passElem.attribute("depthtest").as_string();
            // "false" is accepted for "always".
            pass->SetDepthTestMode(ToLower(test) == "false" ? CMP_ALWAYS : ParseCompareMode(test, CMP_LESSEQUAL));
        }
        if (passElem.attribute("depthwrite"))
            pass->SetDepthWrite(passElem.attribute("depthwrite").as_bool());
        if (passElem.attribute("alphatocoverage"))
            pass->SetAlphaToCoverage(passElem.attribute("alphatocoverage").as_bool());
        if (passElem.attribute("cull"))
            pass->SetCullMode((int)ParseCullMode(passElem.attribute("cull").as_string(), CULL_CCW));
        if (passElem.attribute("lighting"))
        {
            const std::string lighting = ToLower(passElem.attribute("lighting").as_string());
            // Any other word means unlit, which also overrides the per-pixel default of a lit
            // pass.
            pass->SetLightingMode(lighting == "perpixel"    ? LIGHTING_PERPIXEL
                                  : lighting == "pervertex" ? LIGHTING_PERVERTEX
                                                            : LIGHTING_UNLIT);
        }
        // Checked after the root's names have been inherited, so a pass may leave out both shaders
        // if the root names them.
        if (pass->GetVertexShader().empty() || pass->GetPixelShader().empty())
        {
            SetLoadError("pass " + name + " names no shaders");
            passes_.clear();
            return false;
        }
    }
    if (passes_.empty())
    {
        SetLoadError("no passes");
        return false;
    }
    return true;
}

Pass* Technique::CreatePass(const std::string& name)
{
    const unsigned index = GetPassIndex(name);
    // The vector is sparse: creating a pass with index 5 in an empty technique gives six slots,
    // five of them null. Code that walks passes_ has to test each slot.
    if (index >= passes_.size())
        passes_.resize(index + 1);
    if (!passes_[index])
        passes_[index] = new Pass(name);
    return passes_[index];
}

void Technique::RemovePass(const std::string& name)
{
    const unsigned index = GetPassIndex(name);
    // The slot is emptied, not erased, because erasing would shift later passes away from their
    // indices.
    if (index < passes_.size())
        passes_[index].Reset();
}

void Technique::ReleaseShaders()
{
    for (auto& pass : passes_)
    {
        if (pass)
            pass->ReleaseShaders();
    }
}

Pass* Technique::GetPass(const std::string& name) const
{
    // Each lookup by name lowercases the string and takes a lock, so code that runs often should
    // keep the index.
    return GetPass(GetPassIndex(name));
}

unsigned Technique::GetNumPasses() const
{
    unsigned n = 0;
    for (const auto& pass : passes_)
        n += pass ? 1 : 0;
    return n;
}

std::vector<std::string> Technique::GetPassNames() const
{
    std::vector<std::string> names;
    for (const auto& pass : passes_)
    {
        if (pass)
            names.push_back(pass->GetName());
    }
    return names;
}

unsigned Technique::GetPassIndex(const std::string& passName)
{
    static std::mutex mutex;
    // Search and insertion happen under one lock; otherwise two threads could give the same new
    // name different numbers.
    std::lock_guard<std::mutex> lock(mutex);
    auto& indices = PassIndices();
    const std::string name = ToLower(passName);
    auto it = indices.find(name);
    if (it != indices.end())
        return it->second;
    // Names are never erased, so the current count is the next free number: with six names
    // registered, a new one gets 6. The count is read before operator[] below inserts the name and
    // raises it.
    const unsigned index = (unsigned)indices.size();
    indices[name] = index;
    return index;
}

} // namespace Kelo
