#include "framework/ScreenJoystickPatch.h"

#include "core/StringUtils.h"

namespace Kelo
{

namespace
{

/// Captions and names go into attribute values and text: escape XML's special characters.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Select(const std::string& name)
{
    return "/element/element[./attribute[@name='Name' and @value='" + Escape(name) + "']]";
}

std::string TextChild(const std::string& name, const std::string& text)
{
    return "<element type=\"Text\"><attribute name=\"Name\" value=\"" + Escape(name) +
           "\" /><attribute name=\"Text\" value=\"" + Escape(text) + "\" /></element>";
}

std::string Bindings(const PatchButton& button)
{
    std::string out;
    if (!button.key.empty())
        out += TextChild("KeyBinding", button.key);
    if (!button.mouseButton.empty())
        out += TextChild("MouseButtonBinding", button.mouseButton);
    return out;
}

std::string AddedButton(const PatchButton& button)
{
    // Button3 sits above Button4 in the bottom-right corner.
    const std::string position = button.name == "Button4" ? "-120 -12" : "-120 -120";
    return "<add sel=\"/element\">"
           "<element type=\"Button\">"
           "<attribute name=\"Name\" value=\"" +
           Escape(button.name) +
           "\" />"
           "<attribute name=\"Position\" value=\"" +
           position +
           "\" />"
           "<attribute name=\"Size\" value=\"96 96\" />"
           "<attribute name=\"Horiz Alignment\" value=\"Right\" />"
           "<attribute name=\"Vert Alignment\" value=\"Bottom\" />"
           "<attribute name=\"Texture\" value=\"Texture2D;Textures/TouchInput.png\" />"
           "<attribute name=\"Image Rect\" value=\"96 0 192 96\" />"
           "<attribute name=\"Hover Image Offset\" value=\"0 0\" />"
           "<attribute name=\"Pressed Image Offset\" value=\"0 0\" />"
           "<element type=\"Text\">"
           "<attribute name=\"Name\" value=\"Label\" />"
           "<attribute name=\"Horiz Alignment\" value=\"Center\" />"
           "<attribute name=\"Vert Alignment\" value=\"Center\" />"
           "<attribute name=\"Color\" value=\"0 0 0 1\" />"
           "<attribute name=\"Text\" value=\"" +
           Escape(button.caption) +
           "\" />"
           "</element>" +
           Bindings(button) +
           "</element>"
           "</add>";
}

std::string ShownButton(const PatchButton& button)
{
    const std::string sel = Select(button.name);
    std::string out = "<remove sel=\"" + sel + "/attribute[@name='Is Visible']\" />";
    out += "<replace sel=\"" + sel +
           "/element[./attribute[@name='Name' and @value='Label']]/attribute[@name='Text']/@value\">" +
           Escape(button.caption) + "</replace>";
    const std::string bindings = Bindings(button);
    if (!bindings.empty())
        out += "<add sel=\"" + sel + "\">" + bindings + "</add>";
    return out;
}

struct SamplePatch
{
    const char* id;
    std::vector<std::string> hidden;
    std::vector<PatchButton> buttons;
};

const std::vector<PatchButton> ZOOM_2D = {{"Button0", "Zoom In", "PAGEUP", "", false},
                                          {"Button1", "Zoom Out", "PAGEDOWN", "", false}};
const std::vector<PatchButton> PHYSICS = {{"Button0", "Spawn", "", "LEFT", false},
                                          {"Button1", "Debug", "SPACE", "", false}};
const PatchButton DEBUG_BUTTON{"Button1", "Debug", "SPACE", "", false};

const std::vector<SamplePatch>& SamplePatches()
{
    static const std::vector<SamplePatch> patches = {
        {"HelloWorld", {"Hat0"}, {}},
        {"HelloGUI", {"Hat0"}, {}},
        {"Sprites", {"Hat0"}, {}},
        {"ConsoleInput", {"Button2", "Hat0"}, {}},
        {"UIDrag", {"Hat0"}, {}},
        {"SkeletalAnimation", {}, {DEBUG_BUTTON}},
        {"HugeObjectCount", {}, {{"Button0", "Group", "G", "", false}, {"Button1", "Animation", "SPACE", "", false}}},
        {"Billboards", {}, {DEBUG_BUTTON}},
        {"Decals", {}, {{"Button0", "Paint", "", "LEFT", false}, DEBUG_BUTTON}},
        {"MultipleViewports",
         {},
         {{"Button3", "FXAA", "F", "", true}, {"Button0", "Bloom", "B", "", false}, DEBUG_BUTTON}},
        {"DynamicGeometry", {}, {{"Button0", "Animation", "SPACE", "", false}}},
        {"Physics", {}, PHYSICS},
        {"PhysicsStressTest", {}, PHYSICS},
        {"Ragdolls", {}, PHYSICS},
        {"CharacterDemo",
         {},
         {{"Button3", "Gyroscope", "G", "", true},
          {"Button0", "1st/3rd", "F", "", false},
          {"Button1", "Jump", "SPACE", "", false}}},
        {"Navigation",
         {},
         {{"Button3", "Teleport", "LSHIFT", "LEFT", true},
          {"Button4", "Obstacles", "", "MIDDLE", true},
          {"Button0", "Set", "", "LEFT", false},
          DEBUG_BUTTON}},
        {"CrowdNavigation",
         {},
         {{"Button3", "Spawn Jack", "LSHIFT", "LEFT", true},
          {"Button4", "Obstacles", "", "MIDDLE", true},
          {"Button0", "Set", "", "LEFT", false},
          DEBUG_BUTTON}},
        {"SoundEffects", {"Button2", "Hat0"}, {}},
        {"Chat", {"Button2", "Hat0"}, {}},
        {"SceneReplication", {"Hat0"}, {}},
        {"Sprites2D", {}, ZOOM_2D},
        {"Particles2D", {"Hat0"}, {}},
        {"Physics2D", {}, ZOOM_2D},
        {"PhysicsRope2D", {}, ZOOM_2D},
        {"Constraints2D", {}, ZOOM_2D},
        {"SkeletalAnimation2D", {}, ZOOM_2D},
        {"TileMap2D", {}, ZOOM_2D},
    };
    return patches;
}

} // namespace

std::string BuildScreenJoystickPatch(const std::vector<std::string>& hidden, const std::vector<PatchButton>& buttons)
{
    if (hidden.empty() && buttons.empty())
        return std::string();
    std::string out = "<patch>";
    for (const std::string& name : hidden)
        out += "<add sel=\"" + Select(name) + "\"><attribute name=\"Is Visible\" value=\"false\" /></add>";
    for (const PatchButton& button : buttons)
        out += button.added ? AddedButton(button) : ShownButton(button);
    out += "</patch>";
    return out;
}

std::string GetSampleScreenJoystickPatch(const std::string& sampleId)
{
    for (const SamplePatch& patch : SamplePatches())
    {
        if (EqualsNoCase(sampleId, patch.id))
            return BuildScreenJoystickPatch(patch.hidden, patch.buttons);
    }
    return std::string();
}

} // namespace Kelo
