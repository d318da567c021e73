/*
 * Expands a GLSL file into one text and hands out a variation of it for each stage and define set.
 * BeginLoad reads the file, and ProcessSource pastes in its includes recursively; the result
 * becomes sourceCode_. GetVariation turns the defines into a normalized key, so different
 * spellings of one set share a ShaderVariation. GetFullSource puts the version and defines in
 * front of sourceCode_, which therefore has to be filled beforehand.
 */
#include "graphics/Shader.h"

#include "core/Context.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "graphics/Graphics.h"
#include "graphics/ShaderVariation.h"
#include "io/Deserializer.h"
#include "io/File.h"
#include "resource/ResourceCache.h"

#include <algorithm>
#include <sstream>

namespace Kelo
{

namespace
{

constexpr int MAX_INCLUDE_DEPTH = 16;

} // namespace

Shader::Shader(Context* context) : Resource(context)
{
}

Shader::~Shader() = default;

bool Shader::BeginLoad(Deserializer& source)
{
    const std::string name = GetName().empty() ? source.GetName() : GetName();
    std::string text(source.GetSize(), '\0');
    if (!text.empty() && source.Read(text.data(), (unsigned)text.size()) != text.size())
    {
        KELO_LOGERROR("Shader: could not read " + name);
        return false;
    }
    // Expansion goes into a local string, so a failed include leaves the earlier source and its
    // variations as they were.
    std::string code;
    if (!ProcessSource(code, text, name, 0))
        return false;
    sourceCode_ = std::move(code);
    // Reloaded source: variations compile again on next use.
    for (auto& variations : variations_)
        for (auto& [defines, variation] : variations)
            variation->Release();
    SetMemoryUse((unsigned)sourceCode_.size());
    return true;
}

bool Shader::EndLoad()
{
    return true;
}

// Appends to code in reading order, recursing at each #include line, so included text lands
// exactly where the line stood. A file included twice is pasted twice unless its own #ifndef
// guards hide the repeat.
bool Shader::ProcessSource(std::string& code, const std::string& text, const std::string& fileName, int depth)
{
    // The top file has depth 0, so 16 nested levels pass and the 17th fails. This is also what
    // ends a file that includes itself.
    if (depth > MAX_INCLUDE_DEPTH)
    {
        KELO_LOGERROR("Shader: includes nested too deep in " + fileName);
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // std::getline leaves the carriage return of Windows line endings in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string trimmed = Trim(line);
        if (StartsWith(trimmed, "#include"))
        {
            const size_t open = trimmed.find('"');
            // A missing opening quote makes close npos as well, so the one check below catches
            // both cases, including the angle bracket form.
            const size_t close = open == std::string::npos ? open : trimmed.find('"', open + 1);
            if (close == std::string::npos)
            {
                KELO_LOGERROR("Shader: malformed #include in " + fileName + ": " + trimmed);
                return false;
            }
            const std::string includeName = "Shaders/" + trimmed.substr(open + 1, close - open - 1);
            auto* cache = GetSubsystem<ResourceCache>();
            SharedPtr<File> file = cache ? cache->GetFile(includeName) : SharedPtr<File>();
            if (!file)
            {
                KELO_LOGERROR("Shader: could not include " + includeName + " from " + fileName);
                return false;
            }
            std::string included(file->GetSize(), '\0');
            if (!included.empty())
                file->Read(included.data(), (unsigned)included.size());
            if (!ProcessSource(code, included, includeName, depth + 1))
                return false;
            continue;
        }
        code += line;
        code += '\n';
    }
    return true;
}

std::string Shader::NormalizeDefines(const std::string& defines)
{
    std::vector<std::string> list;
    std::istringstream in(defines);
    std::string define;
    while (in >> define)
        list.push_back(define);
    // std::unique drops only neighbouring repeats, so the sort must come first: "SKINNED FOG
    // SKINNED" becomes "FOG SKINNED".
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::string result;
    for (const std::string& d : list)
    {
        if (!result.empty())
            result += ' ';
        result += d;
    }
    return result;
}

std::string Shader::GetFullSource(ShaderType type, const std::string& defines) const
{
    // GLSL requires #version ahead of everything else, and the defines must precede the code that
    // tests them.
    std::string source = "#version 330 core\n";
    source += type == VS ? "#define COMPILEVS\n" : "#define COMPILEPS\n";
    std::istringstream in(defines);
    std::string define;
    while (in >> define)
    {
        // "NAME=VALUE" becomes "#define NAME VALUE".
        const size_t eq = define.find('=');
        if (eq != std::string::npos)
            source += "#define " + define.substr(0, eq) + " " + define.substr(eq + 1) + "\n";
        else
            source += "#define " + define + "\n";
    }
    // Restarts line numbering, so compiler messages count from the top of the expanded source, not
    // from the defines.
    source += "#line 1\n";
    source += sourceCode_;
    return source;
}

ShaderVariation* Shader::GetVariation(ShaderType type, const std::string& defines)
{
    if (type >= MAX_SHADER_TYPES)
        return nullptr;
    const std::string key = NormalizeDefines(defines);
    auto& variations = variations_[type];
    auto it = variations.find(key);
    if (it != variations.end())
        return it->second;
    SharedPtr<ShaderVariation> variation(new ShaderVariation(this, type, key));
    // The map keeps its own reference, which is what keeps the returned raw pointer valid after
    // the local one goes.
    variations[key] = variation;
    return variation;
}

} // namespace Kelo
