/*
 * Runs the graphics interface on bookkeeping alone: objects are entries in one handle table, and
 * the byte sizes of buffers and textures are summed as they come and go. Compiling a shader only
 * stores its text; linking reads it by stripping comments, resolving conditionals line by line and
 * scanning the remaining tokens for global declarations. The vertex shader is reflected before the
 * pixel shader into the same result, and that order decides the uniform locations. Both shader
 * objects must exist at link time, but the program keeps nothing of them afterwards.
 */
#include "graphics/null/NullBackend.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Kelo
{

namespace
{

/// Minimal preprocessor state: enough to tell which declarations a define set keeps.
class ConditionalEvaluator
{
public:
    explicit ConditionalEvaluator(std::unordered_map<std::string, std::string>& macros) : macros_(macros) {}

    // Recursive descent, loosest operator first: ParseOr calls ParseAnd, then ParseCompare, then
    // ParseUnary. They share text_ and pos_, so an evaluator can work on only one expression at a
    // time.
    long Evaluate(const std::string& expr)
    {
        text_ = expr;
        pos_ = 0;
        return ParseOr();
    }

private:
    void SkipSpace()
    {
        while (pos_ < text_.size() && std::isspace((unsigned char)text_[pos_]))
            ++pos_;
    }
    // Consumes op only if it comes next after whitespace. A mismatch leaves the operator unread,
    // so callers can try several in turn.
    bool Match(const char* op)
    {
        SkipSpace();
        const size_t len = std::char_traits<char>::length(op);
        if (text_.compare(pos_, len, op) == 0)
        {
            pos_ += len;
            return true;
        }
        return false;
    }
    std::string Identifier()
    {
        SkipSpace();
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum((unsigned char)text_[pos_]) || text_[pos_] == '_'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    long ParseOr()
    {
        long v = ParseAnd();
        // The right side is parsed before v is tested. With the operands swapped, || would
        // short-circuit on a true v and leave the right side unread in the text.
        while (Match("||"))
            v = ParseAnd() || v;
        return v;
    }
    long ParseAnd()
    {
        long v = ParseCompare();
        // Same order as in ParseOr: for "0 && X" the parser must still move past X.
        while (Match("&&"))
            v = ParseCompare() && v;
        return v;
    }
    long ParseCompare()
    {
        long v = ParseUnary();
        for (;;)
        {
            // The two-character forms come before "<" and ">", since "<" would also match the
            // start of "<=" and strand the "=". The six comparisons share one precedence level and
            // apply left to right: "3 > 2 == 1" becomes 1 == 1, which is 1.
            if (Match("=="))
                v = v == ParseUnary();
            else if (Match("!="))
                v = v != ParseUnary();
            else if (Match("<="))
                v = v <= ParseUnary();
            else if (Match(">="))
                v = v >= ParseUnary();
            else if (Match("<"))
                v = v < ParseUnary();
            else if (Match(">"))
                v = v > ParseUnary();
            else
                return v;
        }
    }
    // "!" takes only the next unary operand, so "!A == 0" means (!A) == 0. A parenthesis starts
    // again at ParseOr.
    long ParseUnary()
    {
        if (Match("!"))
            return !ParseUnary();
        if (Match("("))
        {
            long v = ParseOr();
            Match(")");
            return v;
        }
        SkipSpace();
        if (pos_ < text_.size() && std::isdigit((unsigned char)text_[pos_]))
        {
            char* end = nullptr;
            // Base 0 lets the prefix choose the radix: "0x10" gives 16 and "010" gives 8.
            long v = std::strtol(text_.c_str() + pos_, &end, 0);
            pos_ = end - text_.c_str();
            return v;
        }
        std::string id = Identifier();
        if (id.empty())
        {
            ++pos_; // unknown token: skip it rather than loop
            return 0;
        }
        if (id == "defined")
        {
            // Accepts both "defined X" and "defined(X)". The name is looked up but not expanded,
            // so a macro with an empty value still counts as defined.
            bool paren = Match("(");
            std::string name = Identifier();
            if (paren)
                Match(")");
            return macros_.count(name) ? 1 : 0;
        }
        auto it = macros_.find(id);
        // An unknown name counts as 0, as in the C preprocessor. The depth limit ends macros that
        // refer to themselves, such as A defined as A, which would otherwise recurse without end.
        if (it == macros_.end() || depth_ > 8)
            return 0;
        // The value needs its own evaluator because text_ and pos_ here are still in the middle of
        // the outer expression.
        ConditionalEvaluator inner(macros_);
        inner.depth_ = depth_ + 1;
        return it->second.empty() ? 0 : inner.Evaluate(it->second);
    }

    // Held by reference, so a define or undef that Reflect handles later is seen by the next
    // Evaluate.
    std::unordered_map<std::string, std::string>& macros_;
    std::string text_;
    size_t pos_{0};
    int depth_{0};
};

// Keeps the newlines, including those inside block comments, so a directive after a comment still
// begins its own line.
std::string StripComments(const std::string& source)
{
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i)
    {
        if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/')
        {
            // Stops on the newline, which the for loop then steps over; that is why one is
            // appended by hand.
            while (i < source.size() && source[i] != '\n')
                ++i;
            out += '\n';
        }
        else if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '*')
        {
            i += 2;
            while (i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'))
            {
                if (source[i] == '\n')
                    out += '\n';
                ++i;
            }
            // Moves onto the closing slash; the for loop's increment then passes it.
            ++i;
        }
        else
            out += source[i];
    }
    return out;
}

ShaderParameterType TypeFromName(const std::string& type)
{
    if (type == "float")
        return SPT_FLOAT;
    if (type == "vec2")
        return SPT_VECTOR2;
    if (type == "vec3")
        return SPT_VECTOR3;
    if (type == "vec4")
        return SPT_VECTOR4;
    if (type == "int" || type == "bool" || type == "uint")
        return SPT_INT;
    if (type == "mat3")
        return SPT_MATRIX3;
    // GLSL names columns first, so mat4x3 has four columns of three rows.
    if (type == "mat4x3")
        return SPT_MATRIX3X4;
    if (type == "mat4")
        return SPT_MATRIX4;
    // Matches by prefix, so sampler2D and samplerCube both land here.
    if (type.compare(0, 7, "sampler") == 0)
        return SPT_SAMPLER;
    return SPT_UNKNOWN;
}

// Runs of letters, digits and underscores form one token and other visible characters stand alone:
// "a[4];" gives a, [, 4, ], ;.
std::vector<std::string> Tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (std::isspace((unsigned char)c))
            ++i;
        else if (std::isalnum((unsigned char)c) || c == '_')
        {
            size_t start = i;
            while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '_'))
                ++i;
            tokens.push_back(text.substr(start, i - start));
        }
        else
        {
            tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

} // namespace

void NullBackend::Reflect(const std::string& source, bool vertexInputs, ProgramReflection& reflection)
{
    std::unordered_map<std::string, std::string> macros;
    ConditionalEvaluator evaluator(macros);
    // One open conditional. parentActive_ is whether the text around it is kept, active_ whether
    // the current branch is, and taken_ whether a branch has already been chosen.
    struct Level
    {
        bool parentActive_;
        bool active_;
        bool taken_;
    };
    std::vector<Level> stack;
    bool active = true;
    std::string kept;

    std::istringstream in(StripComments(source));
    std::string line;
    while (std::getline(in, line))
    {
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        if (line[first] != '#')
        {
            if (active)
                kept += line + '\n';
            continue;
        }
        std::istringstream directive(line.substr(first + 1));
        std::string keyword;
        directive >> keyword;
        std::string rest;
        std::getline(directive, rest);
        if (keyword == "define" && active)
        {
            std::istringstream def(rest);
            std::string name;
            def >> name;
            std::string value;
            std::getline(def, value);
            // A function-like macro is stored under its bare name: "F(x)" becomes "F". That is
            // enough for defined and ifdef tests.
            const size_t paren = name.find('(');
            if (paren != std::string::npos)
                name.erase(paren);
            macros[name] = value;
        }
        else if (keyword == "undef" && active)
        {
            std::istringstream def(rest);
            std::string name;
            def >> name;
            macros.erase(name);
        }
        else if (keyword == "ifdef" || keyword == "ifndef" || keyword == "if")
        {
            bool cond;
            if (keyword == "if")
                cond = active && evaluator.Evaluate(rest) != 0;
            else
            {
                std::istringstream def(rest);
                std::string name;
                def >> name;
                cond = (macros.count(name) != 0) == (keyword == "ifdef");
            }
            // Inside a dropped region parentActive_ is false, which keeps all branches of the
            // nested conditional off. For "#if 0, #elif 1, #else" under active text this pushes
            // {true, false, false}; the elif sets active_ and taken_, so the else stays off.
            stack.push_back({active, active && cond, active && cond});
            active = stack.back().active_;
        }
        else if (keyword == "elif" && !stack.empty())
        {
            Level& level = stack.back();
            // The expression is evaluated only if the branch could still be chosen.
            level.active_ = level.parentActive_ && !level.taken_ && evaluator.Evaluate(rest) != 0;
            level.taken_ = level.taken_ || level.active_;
            active = level.active_;
        }
        else if (keyword == "else" && !stack.empty())
        {
            Level& level = stack.back();
            level.active_ = level.parentActive_ && !level.taken_;
            level.taken_ = true;
            active = level.active_;
        }
        else if (keyword == "endif" && !stack.empty())
        {
            active = stack.back().parentActive_;
            stack.pop_back();
        }
    }

    // Seeded with the uniforms already reported, so one declared in both stages is listed once,
    // with the type and array size from the first stage.
    std::unordered_set<std::string> seen;
    for (const ShaderUniformInfo& u : reflection.uniforms_)
        seen.insert(u.name_);
    const std::vector<std::string> tokens = Tokenize(kept);
    int braces = 0, parens = 0;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const std::string& t = tokens[i];
        if (t == "{")
            ++braces;
        else if (t == "}")
            --braces;
        else if (t == "(")
            ++parens;
        else if (t == ")")
            --parens;
        // Only declarations at global scope count. This skips "in" on function parameters, while a
        // layout(...) qualifier has closed its parentheses before the keyword arrives.
        if (braces != 0 || parens != 0)
            continue;
        const bool isUniform = t == "uniform";
        const bool isInput = vertexInputs && t == "in";
        if (!isUniform && !isInput)
            continue;
        size_t j = i + 1;
        while (j < tokens.size() && (tokens[j] == "highp" || tokens[j] == "mediump" || tokens[j] == "lowp"))
            ++j;
        if (j + 1 >= tokens.size())
            break;
        const std::string type = tokens[j++];
        // One or more declarators: name [size], name ...;
        while (j < tokens.size())
        {
            const std::string name = tokens[j++];
            unsigned arraySize = 1;
            if (j < tokens.size() && tokens[j] == "[")
            {
                std::string expr;
                ++j;
                while (j < tokens.size() && tokens[j] != "]")
                    expr += tokens[j++] + " ";
                ++j;
                // Uses the macros as they stand after the last directive. A name that is not a
                // macro evaluates to 0, and the next line turns that into a size of 1.
                long n = evaluator.Evaluate(expr);
                arraySize = n > 0 ? (unsigned)n : 1;
            }
            if (isUniform)
            {
                if (seen.insert(name).second)
                {
                    ShaderUniformInfo info;
                    info.name_ = name;
                    // The location is the index in the list. If the vertex stage gave A and B the
                    // locations 0 and 1, a pixel stage with B and C adds only C, at 2.
                    info.location_ = (int)reflection.uniforms_.size();
                    info.type_ = TypeFromName(type);
                    info.arraySize_ = arraySize;
                    reflection.uniforms_.push_back(info);
                }
            }
            else
            {
                ShaderAttributeInfo info;
                info.name_ = name;
                info.location_ = (int)reflection.attributes_.size();
                reflection.attributes_.push_back(info);
            }
            if (j < tokens.size() && tokens[j] == ",")
            {
                ++j;
                continue;
            }
            break;
        }
        // j rests on the token after the last declarator, normally the semicolon, and the for loop
        // steps past it.
        i = j;
    }
}

bool NullBackend::Init(void*, int, int, bool, std::string&)
{
    return true;
}

void NullBackend::Shutdown()
{
    // nextHandle_ is left alone, so handles from before a shutdown are not handed out again.
    objects_.clear();
    memoryUse_ = 0;
    currentProgram_ = 0;
}

void NullBackend::ResizeBackbuffer(int, int)
{
}

// Counting starts at 1, which leaves 0 free to mean a failed link or no current program. The size
// is added before the object is moved into the table.
GPUHandle NullBackend::Add(Object object)
{
    memoryUse_ += object.size_;
    GPUHandle handle = nextHandle_++;
    objects_.emplace(handle, std::move(object));
    return handle;
}

GPUHandle NullBackend::CreateBuffer(BufferKind kind, unsigned size, bool, const void*)
{
    Object object;
    object.kind_ = kind == BUFFER_VERTEX ? OBJ_VERTEXBUFFER : OBJ_INDEXBUFFER;
    object.size_ = size;
    return Add(std::move(object));
}

void NullBackend::UpdateBuffer(BufferKind, GPUHandle, unsigned, unsigned, const void*, bool)
{
}

// The kind is ignored; the handle alone finds the entry. An unknown handle is a no-op, so
// memoryUse_ is reduced once per object.
void NullBackend::DestroyBuffer(BufferKind, GPUHandle buffer)
{
    auto it = objects_.find(buffer);
    if (it == objects_.end())
        return;
    memoryUse_ -= it->second.size_;
    objects_.erase(it);
}

GPUHandle NullBackend::CreateTexture(const TextureDesc& desc)
{
    Object object;
    object.kind_ = OBJ_TEXTURE;
    const unsigned faces = desc.target_ == TARGET_CUBE ? 6 : 1;
    for (unsigned level = 0; level < desc.levels_; ++level)
    {
        // A side that shifts down to 0 counts as 1: level 7 of a 256x64 texture is 2x1. The 64-bit
        // type keeps the byte product from wrapping at 4 GB.
        const unsigned long long w = desc.width_ >> level ? desc.width_ >> level : 1;
        const unsigned long long h = desc.height_ >> level ? desc.height_ >> level : 1;
        object.size_ += w * h * GetFormatPixelSize(desc.format_) * faces;
    }
    return Add(std::move(object));
}

bool NullBackend::UpdateTexture(GPUHandle texture, const TextureDesc&, unsigned, unsigned, int, int, int, int,
                                const void*)
{
    // The pixels are ignored; success only means that the handle is in the table.
    return objects_.count(texture) != 0;
}

void NullBackend::DestroyTexture(GPUHandle texture, const TextureDesc&)
{
    // The buffer kind is a filler, since DestroyBuffer does not look at it. Sharing the path gives
    // the texture's bytes back to memoryUse_.
    DestroyBuffer(BUFFER_VERTEX, texture);
}

GPUHandle NullBackend::CompileShader(ShaderType type, const std::string& source, std::string&)
{
    Object object;
    object.kind_ = OBJ_SHADER;
    object.shaderType_ = type;
    object.source_ = source;
    return Add(std::move(object));
}

void NullBackend::DestroyShader(GPUHandle shader)
{
    // Shaders and programs have size 0, so memoryUse_ needs no correction here.
    objects_.erase(shader);
}

GPUHandle NullBackend::LinkProgram(GPUHandle vs, GPUHandle ps, ProgramReflection& reflection, std::string& log)
{
    auto v = objects_.find(vs);
    auto p = objects_.find(ps);
    // Handles of buffers, textures or programs are refused as well as unknown ones. Which stage a
    // shader was compiled for is not checked.
    if (v == objects_.end() || p == objects_.end() || v->second.kind_ != OBJ_SHADER || p->second.kind_ != OBJ_SHADER)
    {
        log = "invalid shader objects";
        return 0;
    }
    // Only the vertex stage reports its "in" declarations as attributes; in the pixel stage they
    // are values passed between the stages.
    Reflect(v->second.source_, true, reflection);
    Reflect(p->second.source_, false, reflection);
    Object program;
    program.kind_ = OBJ_PROGRAM;
    return Add(std::move(program));
}

void NullBackend::DestroyProgram(GPUHandle program)
{
    // Without this, GetCurrentProgram would go on returning a handle that has left the table.
    if (currentProgram_ == program)
        currentProgram_ = 0;
    objects_.erase(program);
}

} // namespace Kelo
