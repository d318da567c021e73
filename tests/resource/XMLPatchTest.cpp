/*
 * Applies XML patches to a document and checks the result, first with patches for sample joystick
 * layouts, then with small hand-written ones. Helper functions build the patch text from a table
 * of button specs, the fixture parses it into one XMLFile and applies it to another, and pugixml
 * lookups read the outcome. Further tests cover failures, which must leave the document as it was,
 * and limits on selector cost and patch size. A patch changes layout_ in place, so the loops over
 * good patches parse their document again for each case.
 */
#include "core/Context.h"
#include "resource/XMLFile.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace Kelo;

namespace
{

// The shape the screen joystick layout has: a root element whose direct children are named through
// <attribute name="Name">, buttons with child texts "Label", Button0/1 hidden by "Is Visible".
const char* BASE_LAYOUT = R"(<?xml version="1.0"?>
<element type="ScreenJoystick">
    <attribute name="Name" value="ScreenJoystick" />
    <element type="Button">
        <attribute name="Name" value="Button0" />
        <attribute name="Is Visible" value="false" />
        <element type="Text">
            <attribute name="Name" value="Label" />
            <attribute name="Text" value="Button0" />
        </element>
    </element>
    <element type="Button">
        <attribute name="Name" value="Button1" />
        <attribute name="Is Visible" value="false" />
        <element type="Text">
            <attribute name="Name" value="Label" />
            <attribute name="Text" value="Button1" />
        </element>
    </element>
    <element type="Button">
        <attribute name="Name" value="Button2" />
        <element type="Text">
            <attribute name="Name" value="Label" />
            <attribute name="Text" value="Button2" />
        </element>
    </element>
    <element type="Hat">
        <attribute name="Name" value="Hat0" />
    </element>
</element>
)";

// Builds an XPath that finds a direct child of the root by the value of its "Name" attribute
// element. The Label texts lie one level deeper and so do not match. The name stands unescaped
// between single quotes, so it must not contain an apostrophe.
std::string Child(const std::string& name)
{
    return "/element/element[./attribute[@name='Name' and @value='" + name + "']]";
}

// Appends an "Is Visible" attribute without looking for an existing one. Use it on elements that
// have none, such as Button2 and Hat0: on Button0 it would leave two, and Attr reads the first.
std::string Hide(const std::string& name)
{
    return "<add sel=\"" + Child(name) + "\"><attribute name=\"Is Visible\" value=\"false\" /></add>";
}

// Makes an element visible by removing the attribute, not by setting it to true. The selector must
// match a node, so this works on Button0 and Button1 of the base layout but would make the whole
// patch fail on Button2.
std::string Show(const std::string& name)
{
    return "<remove sel=\"" + Child(name) + "/attribute[@name='Is Visible']\" />";
}

// Walks from the button to its child named Label, then to that child's "Text" attribute element,
// and replaces the value there. Since the selector ends in @value, the text content of the
// operation becomes an attribute value. The caption is not escaped, so it must not contain & or <.
std::string Caption(const std::string& name, const std::string& text)
{
    return "<replace sel=\"" + Child(name) +
           "/element[./attribute[@name='Name' and @value='Label']]/attribute[@name='Text']/@value\">" + text +
           "</replace>";
}

// Makes a child text element whose Name tells the kind of binding and whose Text holds the key or
// mouse button. The tests find it again through Named.
std::string BindingText(const std::string& kind, const std::string& value)
{
    return "<element type=\"Text\"><attribute name=\"Name\" value=\"" + kind +
           "\" /><attribute name=\"Text\" value=\"" + value + "\" /></element>";
}

// Adds the bindings as children at the end of an existing button, the key before the mouse button.
// An empty string means no such binding and leaves its element out; the rows of the table give at
// least one of the two.
std::string Bind(const std::string& name, const std::string& key, const std::string& mouse)
{
    std::string content;
    if (!key.empty())
        content += BindingText("KeyBinding", key);
    if (!mouse.empty())
        content += BindingText("MouseButtonBinding", mouse);
    return "<add sel=\"" + Child(name) + "\">" + content + "</add>";
}

// Creates a complete button with a single add to the root, so its label and bindings need no
// operations of their own. It gets no "Is Visible" attribute and so counts as shown, like the
// buttons that Show has treated.
std::string AddButton(const std::string& name, const std::string& caption, const std::string& key,
                      const std::string& mouse, const std::string& position)
{
    std::string content = "<element type=\"Button\">"
                          "<attribute name=\"Name\" value=\"" +
                          name +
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
                          caption +
                          "\" />"
                          "</element>";
    // The bindings go in before the closing tag, which makes them children of the new button.
    if (!key.empty())
        content += BindingText("KeyBinding", key);
    if (!mouse.empty())
        content += BindingText("MouseButtonBinding", mouse);
    content += "</element>";
    return "<add sel=\"/element\">" + content + "</add>";
}

struct ButtonSpec
{
    std::string name, caption, key, mouse;
    // True when the base layout has no such button and the patch must create it; false when an
    // existing one is shown and given a new caption. Rows that list four values leave it false.
    bool added{};
};

struct SamplePatch
{
    const char* sample;
    std::vector<std::string> hidden;
    // Their order is the order of the operations in the patch, and so also the order in which new
    // buttons join the root.
    std::vector<ButtonSpec> buttons;
};

// Turns a table row into one patch document, with the hide operations first. The row "Hello World"
// gives a patch with a single add, which puts an "Is Visible" of false into Hat0.
std::string BuildPatch(const SamplePatch& s)
{
    std::string text = "<patch>";
    for (const std::string& name : s.hidden)
        text += Hide(name);
    for (const ButtonSpec& b : s.buttons)
    {
        // Button3 is placed at "-120 -120" and any other new button at "-120 -12", so Button3 and
        // Button4 of one sample do not lie on top of each other.
        if (b.added)
            text += AddButton(b.name, b.caption, b.key, b.mouse, b.name == "Button3" ? "-120 -120" : "-120 -12");
        else
        {
            // An existing button takes three operations: remove "Is Visible", replace the caption,
            // add the bindings. They touch different nodes of the button, so none of them spoils
            // the selector of the next.
            text += Show(b.name) + Caption(b.name, b.caption);
            text += Bind(b.name, b.key, b.mouse);
        }
    }
    return text + "</patch>";
}

// Returns the first direct child element with that name, or a null node when there is none. Calls
// on a null pugixml node give null nodes and empty strings, so Attr(Named(...)) yields an empty
// string for a missing child.
pugi::xml_node Named(pugi::xml_node parent, const std::string& name)
{
    for (pugi::xml_node child : parent.children("element"))
        if (child.find_child_by_attribute("attribute", "name", "Name").attribute("value").value() == name)
            return child;
    return pugi::xml_node();
}

// Gives an empty string both for a missing attribute and for an empty value; use HasAttr where the
// difference matters.
std::string Attr(pugi::xml_node element, const char* name)
{
    return element.find_child_by_attribute("attribute", "name", name).attribute("value").value();
}

bool HasAttr(pugi::xml_node element, const char* name)
{
    return bool(element.find_child_by_attribute("attribute", "name", name));
}

// Namespace-scope variables of one source file are initialised from top to bottom, so these two
// lists must stay above SAMPLE_PATCHES, which copies them.
const std::vector<ButtonSpec> ZOOM = {{"Button0", "Zoom In", "PAGEUP", ""}, {"Button1", "Zoom Out", "PAGEDOWN", ""}};
const std::vector<ButtonSpec> SPAWN_DEBUG = {{"Button0", "Spawn", "", "LEFT"}, {"Button1", "Debug", "SPACE", ""}};

// AddedButtonsAreAppendedInOrder takes row 9 by its index and expects Navigation there, so insert
// new rows after it. Rows may leave added out for Button0 and Button1 because the base layout has
// both, hidden.
const std::vector<SamplePatch> SAMPLE_PATCHES = {
    {"Hello World", {"Hat0"}, {}},
    {"Console input game", {"Button2", "Hat0"}, {}},
    {"Skeletal animation", {}, {{"Button1", "Debug", "SPACE", ""}}},
    {"Huge object count", {}, {{"Button0", "Group", "G", ""}, {"Button1", "Animation", "SPACE", ""}}},
    {"Decals", {}, {{"Button0", "Paint", "", "LEFT"}, {"Button1", "Debug", "SPACE", ""}}},
    {"Multiple viewports",
     {},
     {{"Button3", "FXAA", "F", "", true}, {"Button0", "Bloom", "B", ""}, {"Button1", "Debug", "SPACE", ""}}},
    {"Dynamic geometry", {}, {{"Button0", "Animation", "SPACE", ""}}},
    {"Physics", {}, SPAWN_DEBUG},
    {"Character demo",
     {},
     {{"Button3", "Gyroscope", "G", "", true}, {"Button0", "1st/3rd", "F", ""}, {"Button1", "Jump", "SPACE", ""}}},
    {"Navigation",
     {},
     {{"Button3", "Teleport", "LSHIFT", "LEFT", true},
      {"Button4", "Obstacles", "", "MIDDLE", true},
      {"Button0", "Set", "", "LEFT"},
      {"Button1", "Debug", "SPACE", ""}}},
    {"Crowd navigation",
     {},
     {{"Button3", "Spawn Jack", "LSHIFT", "LEFT", true},
      {"Button4", "Obstacles", "", "MIDDLE", true},
      {"Button0", "Set", "", "LEFT"},
      {"Button1", "Debug", "SPACE", ""}}},
    {"2D sprites", {}, ZOOM},
};

} // namespace

class XMLPatchTest : public ::testing::Test
{
protected:
    XMLPatchTest() : context_(new Context()), layout_(new XMLFile(context_)), patch_(new XMLFile(context_))
    {
        // EXPECT_TRUE is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(layout_->FromString(BASE_LAYOUT));
    }

    // Returns false both for text that does not parse and for a patch that is refused. Tests that
    // must tell the two apart parse patch_ themselves.
    bool Apply(const std::string& patchText)
    {
        if (!patch_->FromString(patchText))
            return false;
        return layout_->Patch(patch_);
    }

    SharedPtr<Context> context_;
    SharedPtr<XMLFile> layout_;
    SharedPtr<XMLFile> patch_;
};

TEST_F(XMLPatchTest, EverySampleJoystickPatchApplies)
{
    for (const SamplePatch& s : SAMPLE_PATCHES)
    {
        // The document must be fresh for each sample. Once Button1 has been shown its "Is Visible"
        // is gone, and the next patch that shows it would find nothing to remove and fail.
        ASSERT_TRUE(layout_->FromString(BASE_LAYOUT));
        ASSERT_TRUE(Apply(BuildPatch(s))) << s.sample;
        pugi::xml_node root = layout_->GetRoot("element");

        for (const std::string& name : s.hidden)
            EXPECT_EQ(Attr(Named(root, name), "Is Visible"), "false") << s.sample << " " << name;
        for (const ButtonSpec& b : s.buttons)
        {
            pugi::xml_node button = Named(root, b.name);
            ASSERT_TRUE(button) << s.sample << " " << b.name;
            // Shown means that the attribute is absent, so its presence is tested here and not its
            // value.
            EXPECT_FALSE(HasAttr(button, "Is Visible")) << s.sample << " " << b.name;
            EXPECT_EQ(Attr(Named(button, "Label"), "Text"), b.caption) << s.sample << " " << b.name;
            // A button without a key has no KeyBinding child. The lookup then gives an empty
            // string, which equals the empty key of the row, so this one check covers both a right
            // binding and an absent one. The mouse check below works in the same way.
            EXPECT_EQ(Attr(Named(button, "KeyBinding"), "Text"), b.key) << s.sample << " " << b.name;
            EXPECT_EQ(Attr(Named(button, "MouseButtonBinding"), "Text"), b.mouse) << s.sample << " " << b.name;
        }
        // Untouched elements keep their state: Button2 visible, hidden buttons still hidden.
        bool touches2 = false;
        for (const std::string& h : s.hidden)
            touches2 |= h == "Button2";
        // Button2 starts without "Is Visible", so the attribute is there exactly when the patch
        // hid it. In the table this is so for "Console input game" alone.
        EXPECT_EQ(HasAttr(Named(root, "Button2"), "Is Visible"), touches2) << s.sample;
        for (const char* name : {"Button0", "Button1"})
        {
            bool shown = false;
            for (const ButtonSpec& b : s.buttons)
                shown |= b.name == name;
            // Both buttons start with the value "false". "Skeletal animation", for example, shows
            // Button1, which must then give an empty string, while Button0 must still read
            // "false".
            EXPECT_EQ(Attr(Named(root, name), "Is Visible"), shown ? "" : "false") << s.sample << " " << name;
        }
    }
}

TEST_F(XMLPatchTest, AddedButtonsAreAppendedInOrder)
{
    ASSERT_TRUE(Apply(BuildPatch(SAMPLE_PATCHES[9]))); // Navigation: Button3 then Button4
    pugi::xml_node root = layout_->GetRoot();
    std::vector<std::string> names;
    for (pugi::xml_node child : root.children("element"))
        names.push_back(Attr(child, "Name"));
    // An add without pos appends to the end of the root, so the new buttons follow Hat0 and keep
    // the order of their rows.
    EXPECT_EQ(names, (std::vector<std::string>{"Button0", "Button1", "Button2", "Hat0", "Button3", "Button4"}));
    EXPECT_EQ(Attr(Named(root, "Button4"), "Position"), "-120 -12");
}

TEST_F(XMLPatchTest, GenericOperations)
{
    struct Case
    {
        const char* what;
        const char* document;
        const char* patch;
        const char* expected; // document after patching, serialised without indentation
    };
    // The cases whose selector ends in text() use the delimiter x, because the characters )"
    // inside the selector would close a plain raw string. The rows that add n and m check that
    // several nodes keep their order: after b the result is b, n, m and not b, m, n. In the last
    // row the second selector matches an element that exists only through the first operation.
    const Case cases[] = {
        {"add attribute", "<a><b/></a>", R"(<patch><add sel="/a/b" type="@x">1</add></patch>)", R"(<a><b x="1"/></a>)"},
        {"add before", "<a><b/><c/></a>", R"(<patch><add sel="/a/c" pos="before"><n/><m/></add></patch>)",
         "<a><b/><n/><m/><c/></a>"},
        {"add after", "<a><b/><c/></a>", R"(<patch><add sel="/a/b" pos="after"><n/><m/></add></patch>)",
         "<a><b/><n/><m/><c/></a>"},
        {"add prepend", "<a><b/></a>", R"(<patch><add sel="/a" pos="prepend"><n/><m/></add></patch>)",
         "<a><n/><m/><b/></a>"},
        {"add text", "<a><b/></a>", R"(<patch><add sel="/a/b">hello</add></patch>)", "<a><b>hello</b></a>"},
        {"replace element", "<a><b x=\"1\"><c/></b></a>", R"(<patch><replace sel="/a/b"><z y="2"/></replace></patch>)",
         R"(<a><z y="2"/></a>)"},
        {"replace attribute", R"(<a x="1"/>)", R"(<patch><replace sel="/a/@x">two words</replace></patch>)",
         R"(<a x="two words"/>)"},
        {"replace text", "<a>old</a>", R"x(<patch><replace sel="/a/text()">new</replace></patch>)x", "<a>new</a>"},
        {"remove element", "<a><b/><c/></a>", R"(<patch><remove sel="/a/b"/></patch>)", "<a><c/></a>"},
        {"remove attribute", R"(<a x="1" y="2"/>)", R"(<patch><remove sel="/a/@x"/></patch>)", R"(<a y="2"/>)"},
        {"remove text", "<a>t<b/></a>", R"x(<patch><remove sel="/a/text()"/></patch>)x", "<a><b/></a>"},
        {"sequence sees earlier changes", "<a/>",
         R"(<patch><add sel="/a"><b/></add><add sel="/a/b" type="@k">v</add></patch>)", R"(<a><b k="v"/></a>)"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(layout_->FromString(c.document)) << c.what;
        ASSERT_TRUE(Apply(c.patch)) << c.what;
        std::ostringstream raw;
        // Raw output adds no indentation or line breaks, and the declaration is left out, so the
        // result can be compared as one exact string.
        layout_->GetDocument().save(raw, "", pugi::format_raw | pugi::format_no_declaration);
        EXPECT_EQ(raw.str(), c.expected) << c.what;
    }
}

TEST_F(XMLPatchTest, RemoveTakesTheWhitespaceBesideTheTargetAsWsSays)
{
    struct Case
    {
        const char* ws;
        const char* expected;
    };
    // [1] stands for the text before c and [2] for the text after it. With "before" the first goes
    // along with c and [2] stays; without ws both stay.
    const Case cases[] = {
        {"", "<a><b/>[1][2]<d/></a>"},
        {"before", "<a><b/>[2]<d/></a>"},
        {"after", "<a><b/>[1]<d/></a>"},
        {"both", "<a><b/><d/></a>"},
    };
    for (const Case& c : cases)
    {
        // Whitespace text on both sides of <c/>, as an indented file kept with its layout has.
        ASSERT_TRUE(layout_->FromString("<a><b/><c/><d/></a>"));
        pugi::xml_node a = layout_->GetDocument().child("a");
        // The two texts differ so that the result shows which of them is left.
        a.insert_child_before(pugi::node_pcdata, a.child("c")).set_value(" \n ");
        a.insert_child_after(pugi::node_pcdata, a.child("c")).set_value("  ");
        // The empty row leaves the ws attribute out altogether, so it tests the default and not an
        // empty value.
        const std::string ws = *c.ws ? std::string(" ws=\"") + c.ws + "\"" : std::string();
        ASSERT_TRUE(Apply("<patch><remove sel=\"/a/c\"" + ws + "/></patch>")) << c.ws;
        std::ostringstream raw;
        layout_->GetDocument().save(raw, "", pugi::format_raw | pugi::format_no_declaration);
        std::string shown = raw.str();
        // The text with the newline must be replaced first. When both are left they join into a
        // space, a newline and three spaces; a search for two spaces would then start at the last
        // space of the first text and mark the wrong place.
        for (auto [text, mark] : {std::pair<const char*, const char*>{" \n ", "[1]"}, {"  ", "[2]"}})
            if (auto at = shown.find(text); at != std::string::npos)
                shown.replace(at, std::string(text).size(), mark);
        EXPECT_EQ(shown, c.expected) << "ws=" << c.ws;
    }
    // An unknown ws value is refused and the document stays as it was.
    ASSERT_TRUE(layout_->FromString("<a><b/><c/></a>"));
    EXPECT_FALSE(Apply("<patch><remove sel=\"/a/c\" ws=\"sideways\"/></patch>"));
    EXPECT_NE(layout_->ToString().find("<c"), std::string::npos);
}

TEST_F(XMLPatchTest, FailingPatchesChangeNothing)
{
    // One copy serves for all the cases, since none of them may change the document. This also
    // means that a case which did leave a change behind would make the later ones fail too.
    const std::string before = layout_->ToString();
    const std::string show0 = Show("Button0");
    // The root already has a type attribute, which makes adding @type a duplicate. Adding x after
    // the root would leave the document with two top elements, and removing the root would leave
    // it with none.
    const struct
    {
        const char* what;
        std::string patch;
    } cases[] = {
        // A valid first operation must not survive a failing second one.
        {"selector matches nothing", "<patch>" + show0 + Hide("NoSuchButton") + "</patch>"},
        {"selector matches several", "<patch>" + show0 + "<remove sel=\"/element/element\"/></patch>"},
        {"bad xpath", "<patch>" + show0 + "<remove sel=\"/element/[\"/></patch>"},
        {"unknown operation", "<patch>" + show0 + "<move sel=\"/element\"/></patch>"},
        {"missing sel", "<patch>" + show0 + "<remove/></patch>"},
        {"duplicate attribute", "<patch><add sel=\"/element\" type=\"@type\">x</add></patch>"},
        {"wrong root", "<diff>" + show0 + "</diff>"},
        {"remove root", "<patch><remove sel=\"/element\"/></patch>"},
        {"second root", "<patch><add sel=\"/element\" pos=\"after\"><x/></add></patch>"},
        {"bad pos", "<patch><add sel=\"/element\" pos=\"sideways\"><x/></add></patch>"},
    };
    for (const auto& c : cases)
    {
        // The patches in the table are well-formed, so parsing must succeed and the refusal must
        // come from Patch.
        ASSERT_TRUE(patch_->FromString(c.patch)) << c.what;
        EXPECT_FALSE(layout_->Patch(patch_)) << c.what;
        EXPECT_EQ(layout_->ToString(), before) << c.what;
    }

    // Not well-formed: the patch does not even parse, so nothing can be applied.
    EXPECT_FALSE(patch_->FromString("<patch><add sel=\"/element\"><x></add></patch>"));
    EXPECT_FALSE(patch_->GetLoadError().empty());
    // Patch is called all the same, to show that a file whose parse failed is refused as a patch.
    // The null pointer after it must be refused too, without a crash.
    EXPECT_FALSE(layout_->Patch(patch_));
    EXPECT_FALSE(layout_->Patch(static_cast<XMLFile*>(nullptr)));
    EXPECT_EQ(layout_->ToString(), before);
}

TEST_F(XMLPatchTest, CostlySelectorsAndOversizedPatchesAreRefused)
{
    // 3,000 elements: the document over which nested predicates used to run for minutes.
    std::string big = "<root>";
    for (int i = 0; i < 3000; ++i)
        big += "<e n=\"" + std::to_string(i) + "\"><v/></e>";
    big += "</root>";
    ASSERT_TRUE(layout_->FromString(big));
    const std::string before = layout_->ToString();
    // Taken literally, the first selector searches 3,000 elements for each of 3,000, for each of
    // 3,000 again: 27 billion visits. The other rows repeat a wide search inside a predicate in
    // another form, nest too deeply or are simply too long.
    const struct
    {
        const char* what;
        std::string sel;
        const char* reason;
    } refused[] = {
        {"descendant search in a predicate", "//e[count(//e[count(//e) > 0]) > 0][@n='5']", "again inside a predicate"},
        {"absolute path in a predicate", "/root/e[@n = /root/e[@n='7']/@n]", "again inside a predicate"},
        {"climb in a predicate", "/root/e[../e[../e]][@n='5']", "again inside a predicate"},
        {"sibling axis in a predicate", "/root/e[following-sibling::e][@n='5']", "following-sibling axis"},
        {"predicates three deep", "/root/e[v[x[y]]]", "nests predicates"},
        {"endless selector", "/root/e[@n='" + std::string(2000, '1') + "']", "longer than"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(patch_->FromString("<patch><remove sel=\"" + c.sel + "\"/></patch>"));
        // ApplyPatch is called directly because, unlike Patch, it hands back the reason in a
        // string.
        EXPECT_FALSE(XMLFile::ApplyPatch(layout_->GetDocument(), patch_->GetDocument(), &error));
        // The reason is checked because a false result alone proves little: /root/e[v[x[y]]]
        // matches nothing here and would fail even without a limit on nesting.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(layout_->ToString(), before);

    // The selectors layouts really use still work on the large document, each evaluated once.
    ASSERT_TRUE(Apply("<patch><remove sel=\"/root/e[./v and @n='2999']\"/>"
                      "<add sel=\"/root/e[@n='0']\" type=\"@seen\">yes</add></patch>"));
    // The e with n='0' was built first, so it is the first child and must carry the new attribute.
    EXPECT_STREQ(layout_->GetDocument().child("root").first_child().attribute("seen").value(), "yes");
    // The 3,000 elements less the one with n='2999'.
    EXPECT_EQ(std::distance(layout_->GetDocument().child("root").begin(), layout_->GetDocument().child("root").end()),
              2999);

    // A patch may not hold more operations than any layout needs.
    std::string many = "<patch>";
    // One more than the limit of 4,096. The adds are valid by themselves, so their number is the
    // one cause for refusal.
    for (int i = 0; i < 4097; ++i)
        many += "<add sel=\"/root/e[@n='1']\"><w/></add>";
    many += "</patch>";
    ASSERT_TRUE(patch_->FromString(many));
    std::string error;
    EXPECT_FALSE(XMLFile::ApplyPatch(layout_->GetDocument(), patch_->GetDocument(), &error));
    EXPECT_NE(error.find("more than 4096 operations"), std::string::npos) << error;
}
