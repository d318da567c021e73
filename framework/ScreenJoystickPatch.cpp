/*
 * Turns lists of hidden elements and buttons into one XML patch document, put together by string
 * concatenation. The overload taking a ScreenJoystickPatch forwards to the one taking lists, which
 * writes the hide operations first and then one block for each button, in list order. The helpers
 * share no state: Select supplies the selectors, and names, captions and bindings pass through
 * Escape once on their way into the output.
 */
#include "framework/ScreenJoystickPatch.h"

namespace Kelo
{

namespace
{

/// Captions and names go into attribute values and text: escape XML's special characters.
std::string Escape(const std::string& text)
{
    // A single pass over the input, so the ampersand of an entity just written is not escaped a
    // second time. Characters outside the five cases are copied unchanged.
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
    // Matches only direct children of the root element, by the value of their Name attribute; an
    // element nested deeper is not found.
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
    // An empty name writes no child, so a button with neither binding yields an empty string,
    // which ShownButton tests for. With both set, the button gets two children.
    if (!button.key.empty())
        out += TextChild("KeyBinding", button.key);
    if (!button.mouseButton.empty())
        out += TextChild("MouseButtonBinding", button.mouseButton);
    return out;
}

// Writes a complete button under the root, with a child named Label like the one ShownButton
// selects. Any name but Button4 takes the upper place: offsets of -120 and -12 with a height of 96
// leave a gap of 120 - 12 - 96 = 12 between the two.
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
    // The counterpart of the hide operation: that one adds an Is Visible attribute with the value
    // false, this one deletes the attribute the base layout already holds.
    std::string out = "<remove sel=\"" + sel + "/attribute[@name='Is Visible']\" />";
    out += "<replace sel=\"" + sel +
           "/element[./attribute[@name='Name' and @value='Label']]/attribute[@name='Text']/@value\">" +
           Escape(button.caption) + "</replace>";
    const std::string bindings = Bindings(button);
    if (!bindings.empty())
        out += "<add sel=\"" + sel + "\">" + bindings + "</add>";
    return out;
}

} // namespace

std::string BuildScreenJoystickPatch(const std::vector<std::string>& hidden, const std::vector<PatchButton>& buttons)
{
    if (hidden.empty() && buttons.empty())
        return std::string();
    std::string out = "<patch>";
    for (const std::string& name : hidden)
        out += "<add sel=\"" + Select(name) + "\"><attribute name=\"Is Visible\" value=\"false\" /></add>";
    // For PHYSICS_PATCH nothing is hidden and neither button is added, so the result is two
    // ShownButton blocks: Button0 with a mouse binding to LEFT, then Button1 with a key binding to
    // SPACE.
    for (const PatchButton& button : buttons)
        out += button.added ? AddedButton(button) : ShownButton(button);
    out += "</patch>";
    return out;
}

std::string BuildScreenJoystickPatch(const ScreenJoystickPatch& patch)
{
    return BuildScreenJoystickPatch(patch.hidden, patch.buttons);
}

} // namespace Kelo
