#pragma once

#include "core/Ptr.h"
#include "core/RefCounted.h"
#include "core/Variant.h"
#include "graphics/GraphicsDefs.h"
#include "math/Color.h"
#include "math/Vector2.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Kelo
{

class XMLFile;

enum RenderCommandType
{
    CMD_NONE = 0,
    CMD_CLEAR,
    CMD_SCENEPASS,
    CMD_QUAD,
    CMD_FORWARDLIGHTS,
    CMD_LIGHTVOLUMES,
    CMD_RENDERUI,
    CMD_SENDEVENT
};

enum RenderCommandSortMode
{
    SORT_FRONTTOBACK = 0,
    SORT_BACKTOFRONT
};

enum RenderTargetSizeMode
{
    SIZE_ABSOLUTE = 0,
    SIZE_VIEWPORTDIVISOR,
    SIZE_VIEWPORTMULTIPLIER
};

/// A texture a render path draws into (post-process buffers).
struct RenderTargetInfo
{
    bool Load(const pugi::xml_node& element);

    std::string name_;
    std::string tag_;
    TextureFormat format_{FORMAT_RGBA8};
    Vector2 size_;
    RenderTargetSizeMode sizeMode_{SIZE_ABSOLUTE};
    bool enabled_{true};
    bool cubemap_{false};
    bool filtered_{false};
    bool sRGB_{false};
    bool persistent_{false};
};

/// One step of a render path.
struct RenderPathCommand
{
    bool Load(const pugi::xml_node& element);
    void SetTextureName(unsigned unit, const std::string& name);
    void SetShaderParameter(const std::string& name, const Variant& value);
    void RemoveShaderParameter(const std::string& name);
    void SetOutput(unsigned index, const std::string& name, unsigned face = 0);
    const std::string& GetOutputName(unsigned index) const;

    std::string tag_;
    RenderCommandType type_{CMD_NONE};
    RenderCommandSortMode sortMode_{SORT_FRONTTOBACK};
    /// Scene pass name and its process-wide index.
    std::string pass_;
    unsigned passIndex_{0};
    std::string metadata_;
    std::string vertexShaderName_;
    std::string pixelShaderName_;
    std::string vertexShaderDefines_;
    std::string pixelShaderDefines_;
    std::string textureNames_[MAX_TEXTURE_UNITS];
    std::unordered_map<StringHash, std::pair<std::string, Variant>> shaderParameters_;
    /// Target names ("viewport" = the view's own target) with cube faces.
    std::vector<std::pair<std::string, unsigned>> outputs_;
    std::string depthStencilName_;
    unsigned clearFlags_{0};
    Color clearColor_;
    float clearDepth_{1.0f};
    unsigned clearStencil_{0};
    BlendMode blendMode_{BLEND_REPLACE};
    bool enabled_{true};
    /// Clear with the camera zone's fog colour.
    bool useFogColor_{false};
    bool markToStencil_{false};
    bool useLitBase_{true};
    bool vertexLights_{false};
    std::string eventName_;
};

/// The sequence of commands a view runs: clears, scene passes, the forward light passes and
/// (for post-processes) quads into render targets. Commands and targets carry tags so that
/// effects appended from other files can be switched on and off by name.
class RenderPath : public RefCounted
{
public:
    RenderPath();
    ~RenderPath() override;

    SharedPtr<RenderPath> Clone() const;
    /// Replace everything with the content of a <renderpath> document. False on a bad file.
    bool Load(XMLFile* file);
    /// Add the targets and commands of another file (a post-process).
    bool Append(XMLFile* file);
    bool Load(const pugi::xml_node& root);
    bool Append(const pugi::xml_node& root);

    /// Switch every command and target with the tag.
    void SetEnabled(const std::string& tag, bool active);
    bool IsEnabled(const std::string& tag) const;
    /// Whether anything with the tag exists.
    bool IsAdded(const std::string& tag) const;
    void ToggleEnabled(const std::string& tag);

    void SetRenderTarget(unsigned index, const RenderTargetInfo& info);
    void AddRenderTarget(const RenderTargetInfo& info);
    void RemoveRenderTarget(const std::string& name);
    void RemoveRenderTargets(const std::string& tag);
    void SetCommand(unsigned index, const RenderPathCommand& command);
    void AddCommand(const RenderPathCommand& command);
    void InsertCommand(unsigned index, const RenderPathCommand& command);
    void RemoveCommand(unsigned index);
    void RemoveCommands(const std::string& tag);

    /// A parameter on every command that declares it (post-process tuning: "BloomMix").
    void SetShaderParameter(const std::string& name, const Variant& value);
    const Variant& GetShaderParameter(const std::string& name) const;

    unsigned GetNumRenderTargets() const { return (unsigned)renderTargets_.size(); }
    unsigned GetNumCommands() const { return (unsigned)commands_.size(); }
    RenderPathCommand* GetCommand(unsigned index) { return index < commands_.size() ? &commands_[index] : nullptr; }

    std::vector<RenderTargetInfo> renderTargets_;
    std::vector<RenderPathCommand> commands_;
};

} // namespace Kelo
