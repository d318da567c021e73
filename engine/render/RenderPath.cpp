/*
 * Turns render path XML into two ordered lists, targets and commands, and lets callers edit them
 * by index, name or tag. A load passes from the file's root through Append to the Load of each
 * element, and the lists change only after the whole document has parsed. Tags and target names
 * are compared without regard to case, and entries without a tag are left alone by the tag
 * methods. Shader parameters are stored in the commands, so the path-wide accessors walk the
 * command list.
 */
#include "render/RenderPath.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "math/MathString.h"
#include "render/Material.h"
#include "render/Technique.h"
#include "resource/XMLFile.h"

#include <pugixml.hpp>

namespace Kelo
{

namespace
{
// Lookups return references, so a miss needs an object that outlives the call.
const Variant EMPTY_VARIANT;
const std::string EMPTY_STRING;

// Case and surrounding spaces do not matter: " ScenePass " gives CMD_SCENEPASS. Text that matches
// no name gives CMD_NONE, which the command's Load turns into a failure of the whole document.
RenderCommandType ParseCommandType(const std::string& text)
{
    static const std::pair<const char*, RenderCommandType> names[] = {{"clear", CMD_CLEAR},
                                                                      {"scenepass", CMD_SCENEPASS},
                                                                      {"quad", CMD_QUAD},
                                                                      {"forwardlights", CMD_FORWARDLIGHTS},
                                                                      {"lightvolumes", CMD_LIGHTVOLUMES},
                                                                      {"renderui", CMD_RENDERUI},
                                                                      {"sendevent", CMD_SENDEVENT}};
    const std::string lower = ToLower(Trim(text));
    for (const auto& [name, type] : names)
    {
        if (lower == name)
            return type;
    }
    return CMD_NONE;
}

// Unlike a command type, an unknown or missing format is no error: it falls through to
// FORMAT_RGBA8.
TextureFormat ParseFormat(const std::string& text)
{
    const std::string lower = ToLower(Trim(text));
    if (lower == "rgb")
        return FORMAT_RGB8;
    if (lower == "a" || lower == "r8" || lower == "l")
        return FORMAT_R8;
    if (lower == "rgba16f")
        return FORMAT_RGBA16F;
    if (lower == "rgba32f")
        return FORMAT_RGBA32F;
    if (lower == "rg16f")
        return FORMAT_RG16F;
    if (lower == "r32f")
        return FORMAT_R32F;
    if (lower == "readabledepth" || lower == "hwdepth")
        return FORMAT_D24;
    return FORMAT_RGBA8;
}
} // namespace

// Only an empty name makes this fail. The fields are filled in before that check, so after a
// failure the struct is partly set and must be dropped, as Append does.
bool RenderTargetInfo::Load(const pugi::xml_node& element)
{
    name_ = element.attribute("name").as_string();
    tag_ = element.attribute("tag").as_string();
    if (element.attribute("enabled"))
        enabled_ = element.attribute("enabled").as_bool(true);
    if (element.attribute("cubemap"))
        cubemap_ = element.attribute("cubemap").as_bool(false);
    format_ = ParseFormat(element.attribute("format").as_string());
    filtered_ = element.attribute("filter").as_bool(false);
    sRGB_ = element.attribute("srgb").as_bool(false);
    persistent_ = element.attribute("persistent").as_bool(false);
    float v[2] = {0.0f, 0.0f};
    // The first size attribute found wins, in the order size, sizedivisor, sizemultiplier. With
    // none of them the target gets a divisor of 1 by 1, that is, the viewport's own size.
    if (element.attribute("size"))
    {
        ParseFloats(element.attribute("size").as_string(), v, 2);
        size_ = Vector2(v[0], v[1]);
        sizeMode_ = SIZE_ABSOLUTE;
    }
    else if (element.attribute("sizedivisor"))
    {
        ParseFloats(element.attribute("sizedivisor").as_string(), v, 2);
        size_ = Vector2(v[0], v[1]);
        sizeMode_ = SIZE_VIEWPORTDIVISOR;
    }
    else if (element.attribute("sizemultiplier"))
    {
        ParseFloats(element.attribute("sizemultiplier").as_string(), v, 2);
        size_ = Vector2(v[0], v[1]);
        sizeMode_ = SIZE_VIEWPORTMULTIPLIER;
    }
    else
    {
        size_ = Vector2(1.0f, 1.0f);
        sizeMode_ = SIZE_VIEWPORTDIVISOR;
    }
    // Width and height replace one axis each and keep the mode chosen above. With no other size
    // attribute, width="2" gives the divisor (2, 1), not a width of two pixels.
    if (element.attribute("width"))
        size_.x_ = element.attribute("width").as_float();
    if (element.attribute("height"))
        size_.y_ = element.attribute("height").as_float();
    if (name_.empty())
    {
        KELO_LOGERROR("RenderPath: a render target has no name");
        return false;
    }
    return true;
}

// Reads the attributes shared by all commands, then those of the type, then outputs, textures and
// parameters. It adds to the defaults of a fresh command: flags are or-ed in and absent attributes
// keep their old value in several places, so call it on a new object.
bool RenderPathCommand::Load(const pugi::xml_node& element)
{
    type_ = ParseCommandType(element.attribute("type").as_string());
    if (type_ == CMD_NONE)
    {
        KELO_LOGERROR(std::string("RenderPath: unknown command type \"") + element.attribute("type").as_string() +
                      "\"");
        return false;
    }
    tag_ = element.attribute("tag").as_string();
    if (element.attribute("enabled"))
        enabled_ = element.attribute("enabled").as_bool(true);
    if (ToLower(element.attribute("sort").as_string()) == "backtofront")
        sortMode_ = SORT_BACKTOFRONT;
    metadata_ = element.attribute("metadata").as_string();

    switch (type_)
    {
    // Only the attributes present set a flag, so a clear with depth="1.0" alone leaves colour and
    // stencil as they are.
    case CMD_CLEAR:
        if (element.attribute("color"))
        {
            clearFlags_ |= CLEAR_COLOR;
            const std::string color = element.attribute("color").as_string();
            // The fog colour depends on the camera's zone, which is not known while parsing, so
            // only the wish is recorded here.
            if (ToLower(color) == "fog")
                useFogColor_ = true;
            else
            {
                float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                ParseFloats(color, c, 4);
                clearColor_ = Color(c[0], c[1], c[2], c[3]);
            }
        }
        if (element.attribute("depth"))
        {
            clearFlags_ |= CLEAR_DEPTH;
            clearDepth_ = element.attribute("depth").as_float(1.0f);
        }
        if (element.attribute("stencil"))
        {
            clearFlags_ |= CLEAR_STENCIL;
            clearStencil_ = element.attribute("stencil").as_uint(0);
        }
        break;
    case CMD_SCENEPASS:
    case CMD_FORWARDLIGHTS:
    case CMD_LIGHTVOLUMES:
        // Forward lights fall back to the pass "light". Scene passes and light volumes have no
        // such default and are refused without a name.
        pass_ = element.attribute("pass").as_string(type_ == CMD_FORWARDLIGHTS ? "light" : "");
        if (pass_.empty())
        {
            KELO_LOGERROR("RenderPath: a scene pass command names no pass");
            return false;
        }
        // The index is looked up once, here. Code that changes pass_ later must set passIndex_
        // too, because nothing keeps the two in step.
        passIndex_ = Technique::GetPassIndex(pass_);
        markToStencil_ = element.attribute("marktostencil").as_bool(false);
        vertexLights_ = element.attribute("vertexlights").as_bool(false);
        useLitBase_ = element.attribute("uselitbase").as_bool(true);
        vertexShaderName_ = element.attribute("vs").as_string();
        pixelShaderName_ = element.attribute("ps").as_string();
        break;
    case CMD_QUAD:
        vertexShaderName_ = element.attribute("vs").as_string();
        pixelShaderName_ = element.attribute("ps").as_string();
        vertexShaderDefines_ = element.attribute("vsdefines").as_string();
        pixelShaderDefines_ = element.attribute("psdefines").as_string();
        // Without the attribute the command keeps the mode it had; BLEND_REPLACE is the fallback
        // handed to the parser.
        if (element.attribute("blend"))
            blendMode_ = ParseBlendMode(element.attribute("blend").as_string(), BLEND_REPLACE);
        break;
    case CMD_SENDEVENT:
        eventName_ = element.attribute("name").as_string();
        break;
    default:
        break;
    }

    // The attribute is a short form for slot 0. Child elements come after it, so one without an
    // index, which also means slot 0, replaces the attribute's target.
    if (element.attribute("output"))
        SetOutput(0, element.attribute("output").as_string());
    for (pugi::xml_node out = element.child("output"); out; out = out.next_sibling("output"))
        SetOutput(out.attribute("index").as_uint(0), out.attribute("name").as_string(),
                  out.attribute("face").as_uint(0));
    depthStencilName_ = element.attribute("depthstencil").as_string();

    for (pugi::xml_node tex = element.child("texture"); tex; tex = tex.next_sibling("texture"))
    {
        const unsigned unit = tex.attribute("unit") ? Material::ParseTextureUnitName(tex.attribute("unit").as_string())
                                                    : (unsigned)TU_DIFFUSE;
        // A unit number past the array is skipped, and the rest of the command still loads.
        if (unit < MAX_TEXTURE_UNITS)
            textureNames_[unit] = tex.attribute("name").as_string();
    }
    for (pugi::xml_node par = element.child("parameter"); par; par = par.next_sibling("parameter"))
    {
        const std::string name = par.attribute("name").as_string();
        // A parameter without a name is ignored. When a name occurs twice the later value wins, as
        // both share one key.
        if (!name.empty())
            SetShaderParameter(name, Material::ParseShaderParameterValue(par.attribute("value").as_string()));
    }
    return true;
}

void RenderPathCommand::SetTextureName(unsigned unit, const std::string& name)
{
    if (unit < MAX_TEXTURE_UNITS)
        textureNames_[unit] = name;
}

// The hash is the key for quick lookup, and the name is stored beside the value because it cannot
// be recovered from the hash.
void RenderPathCommand::SetShaderParameter(const std::string& name, const Variant& value)
{
    shaderParameters_[StringHash(name)] = {name, value};
}

void RenderPathCommand::RemoveShaderParameter(const std::string& name)
{
    shaderParameters_.erase(StringHash(name));
}

// Grows the list as far as the index needs: index 1 on an empty list makes two entries, slot 0
// with an empty name and face 0. Indices at or above MAX_RENDERTARGETS change nothing.
void RenderPathCommand::SetOutput(unsigned index, const std::string& name, unsigned face)
{
    if (index >= MAX_RENDERTARGETS)
        return;
    if (index >= outputs_.size())
        outputs_.resize(index + 1);
    outputs_[index] = {name, face};
}

// A slot that was never set gives an empty string, the same as a slot created only to fill a gap.
const std::string& RenderPathCommand::GetOutputName(unsigned index) const
{
    return index < outputs_.size() ? outputs_[index].first : EMPTY_STRING;
}

RenderPath::RenderPath() = default;

RenderPath::~RenderPath() = default;

// Both lists are copied by value, so toggling tags or changing parameters on the clone leaves the
// source path as it was.
SharedPtr<RenderPath> RenderPath::Clone() const
{
    SharedPtr<RenderPath> ret(new RenderPath());
    ret->renderTargets_ = renderTargets_;
    ret->commands_ = commands_;
    return ret;
}

// A null file fails without a log message and keeps the current content.
bool RenderPath::Load(XMLFile* file)
{
    if (!file)
        return false;
    return Load(file->GetRoot());
}

bool RenderPath::Append(XMLFile* file)
{
    if (!file)
        return false;
    return Append(file->GetRoot());
}

// The lists are swapped out rather than cleared, so that a failed load can put them back. Append
// adds nothing when it fails, so the swap restores exactly the old state.
bool RenderPath::Load(const pugi::xml_node& root)
{
    std::vector<RenderTargetInfo> oldTargets;
    std::vector<RenderPathCommand> oldCommands;
    oldTargets.swap(renderTargets_);
    oldCommands.swap(commands_);
    if (!Append(root))
    {
        renderTargets_.swap(oldTargets);
        commands_.swap(oldCommands);
        return false;
    }
    return true;
}

bool RenderPath::Append(const pugi::xml_node& root)
{
    if (!root || std::string(root.name()) != "renderpath")
    {
        KELO_LOGERROR("RenderPath: the document's root is not <renderpath>");
        return false;
    }
    // Parse everything first so that a bad file changes nothing.
    std::vector<RenderTargetInfo> targets;
    std::vector<RenderPathCommand> commands;
    // Targets and commands are gathered in separate walks, so a command may stand before its
    // target in the document. Within each kind the document order is kept.
    for (pugi::xml_node e = root.child("rendertarget"); e; e = e.next_sibling("rendertarget"))
    {
        RenderTargetInfo info;
        if (!info.Load(e))
            return false;
        targets.push_back(info);
    }
    for (pugi::xml_node e = root.child("command"); e; e = e.next_sibling("command"))
    {
        RenderPathCommand command;
        if (!command.Load(e))
            return false;
        commands.push_back(command);
    }
    // New entries go after the existing ones, so an appended effect runs after the commands
    // already in the path.
    renderTargets_.insert(renderTargets_.end(), targets.begin(), targets.end());
    commands_.insert(commands_.end(), commands.begin(), commands.end());
    return true;
}

// Targets and commands with the tag switch together. An empty tag matches nothing, because
// untagged entries are skipped first.
void RenderPath::SetEnabled(const std::string& tag, bool active)
{
    for (RenderTargetInfo& target : renderTargets_)
    {
        if (!target.tag_.empty() && ToLower(target.tag_) == ToLower(tag))
            target.enabled_ = active;
    }
    for (RenderPathCommand& command : commands_)
    {
        if (!command.tag_.empty() && ToLower(command.tag_) == ToLower(tag))
            command.enabled_ = active;
    }
}

// One enabled entry is enough, even if others with the same tag are off. An unknown tag gives
// false.
bool RenderPath::IsEnabled(const std::string& tag) const
{
    for (const RenderTargetInfo& target : renderTargets_)
    {
        if (!target.tag_.empty() && ToLower(target.tag_) == ToLower(tag) && target.enabled_)
            return true;
    }
    for (const RenderPathCommand& command : commands_)
    {
        if (!command.tag_.empty() && ToLower(command.tag_) == ToLower(tag) && command.enabled_)
            return true;
    }
    return false;
}

bool RenderPath::IsAdded(const std::string& tag) const
{
    for (const RenderTargetInfo& target : renderTargets_)
    {
        if (!target.tag_.empty() && ToLower(target.tag_) == ToLower(tag))
            return true;
    }
    for (const RenderPathCommand& command : commands_)
    {
        if (!command.tag_.empty() && ToLower(command.tag_) == ToLower(tag))
            return true;
    }
    return false;
}

// A group in a mixed state counts as enabled, so the first toggle switches all of it off and the
// next switches all of it on.
void RenderPath::ToggleEnabled(const std::string& tag)
{
    SetEnabled(tag, !IsEnabled(tag));
}

// An index past the end appends without filling the gap: index 5 on a list of two stores the
// target at index 2.
void RenderPath::SetRenderTarget(unsigned index, const RenderTargetInfo& info)
{
    if (index < renderTargets_.size())
        renderTargets_[index] = info;
    else
        AddRenderTarget(info);
}

void RenderPath::AddRenderTarget(const RenderTargetInfo& info)
{
    renderTargets_.push_back(info);
}

void RenderPath::RemoveRenderTarget(const std::string& name)
{
    for (auto it = renderTargets_.begin(); it != renderTargets_.end(); ++it)
    {
        if (ToLower(it->name_) == ToLower(name))
        {
            // Only the first target of that name goes. The loop must end here, since the erase
            // invalidates its iterator.
            renderTargets_.erase(it);
            return;
        }
    }
}

void RenderPath::RemoveRenderTargets(const std::string& tag)
{
    for (auto it = renderTargets_.begin(); it != renderTargets_.end();)
    {
        // erase returns the element after the removed one, so the iterator advances only when
        // nothing was erased; otherwise neighbours with the same tag would be skipped.
        if (!it->tag_.empty() && ToLower(it->tag_) == ToLower(tag))
            it = renderTargets_.erase(it);
        else
            ++it;
    }
}

void RenderPath::SetCommand(unsigned index, const RenderPathCommand& command)
{
    if (index < commands_.size())
        commands_[index] = command;
    else
        AddCommand(command);
}

void RenderPath::AddCommand(const RenderPathCommand& command)
{
    commands_.push_back(command);
}

// The command at the index and those behind it move up by one; an index at or past the end
// appends.
void RenderPath::InsertCommand(unsigned index, const RenderPathCommand& command)
{
    if (index >= commands_.size())
        commands_.push_back(command);
    else
        commands_.insert(commands_.begin() + index, command);
}

// Later commands move down by one, so indices and command pointers obtained earlier no longer
// hold.
void RenderPath::RemoveCommand(unsigned index)
{
    if (index < commands_.size())
        commands_.erase(commands_.begin() + index);
}

void RenderPath::RemoveCommands(const std::string& tag)
{
    for (auto it = commands_.begin(); it != commands_.end();)
    {
        if (!it->tag_.empty() && ToLower(it->tag_) == ToLower(tag))
            it = commands_.erase(it);
        else
            ++it;
    }
}

// Commands that do not already hold the parameter are left alone, so a misspelt name has no
// effect. To introduce a parameter, set it on the command itself.
void RenderPath::SetShaderParameter(const std::string& name, const Variant& value)
{
    const StringHash key(name);
    for (RenderPathCommand& command : commands_)
    {
        auto it = command.shaderParameters_.find(key);
        if (it != command.shaderParameters_.end())
            it->second.second = value;
    }
}

// The first command holding the parameter answers, even if it is disabled or later ones hold other
// values. The reference points into that command, so copy the value before changing the path.
const Variant& RenderPath::GetShaderParameter(const std::string& name) const
{
    const StringHash key(name);
    for (const RenderPathCommand& command : commands_)
    {
        auto it = command.shaderParameters_.find(key);
        if (it != command.shaderParameters_.end())
            return it->second.second;
    }
    return EMPTY_VARIANT;
}

} // namespace Kelo
