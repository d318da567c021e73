/*
 * Feeds script text to InputScript::Parse and checks the commands it yields: their operation,
 * arguments, text, order and frame. A script is parsed as a whole and then read back through
 * GetCommands, either as the full list or as the commands of one frame. The failing cases check
 * that Parse returns false and that the error names the source and the line at fault. No engine
 * runs here, so timing appears just as the frame number given to a command.
 */
#include "host/InputScript.h"
#include "input/InputConstants.h"

#include <gtest/gtest.h>

using namespace Kelo;

TEST(InputScriptTest, ParsesEveryCommand)
{
    const std::string text = "# a comment line\n"
                             "\n"
                             "0 keydown a\n"
                             "0 keyup ESCAPE   # trailing comment\n"
                             "1 key F12\n"
                             "2 mousemove -5 7\n"
                             "2 mousepos 100 200\n"
                             "3 mousedown LEFT\n"
                             "3 mouseup right\n"
                             "3 click MIDDLE\n"
                             "4 wheel -2\n"
                             "5 text Hello # world\n"
                             "6 touchbegin 1 10 20\n"
                             "6 touchmove 1 15 25\n"
                             "7 touchend 1\n"
                             "8 joystick Pad 2 4\n"
                             "8 joyaxis Pad 1 -0.5\n"
                             "8 joyaxis 0 0 1\n"
                             "9 resize 800 600\n"
                             "9 stdin go north\n"
                             "10 screenshot shot.png\n"
                             "10 dumpscene scene.xml\n"
                             "10 dumpui ui.xml\n"
                             "11 quit\n";
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, "s.txt", error)) << error;
    // The text has 22 command lines, and the releases added by key and click make 24. The comment
    // line and the empty line yield nothing, while quit counts as a command.
    const auto& c = script.GetCommands();
    // key and click each become two commands.
    ASSERT_EQ(c.size(), 24u);
    EXPECT_EQ(c[0].op, ScriptCommand::KeyDown);
    // The script says lower-case a here and upper-case A in other tests; both must give KEY_A.
    EXPECT_EQ(c[0].a, KEY_A);
    EXPECT_EQ(c[1].a, KEY_ESCAPE);

    // The flag picks when in the frame a command acts: false gives the input applied for that
    // frame, true the screenshot and dumps that wait until the frame is done.
    auto at = [&](unsigned frame, bool after) { return script.GetCommands(frame, after); };
    ASSERT_EQ(at(1, false).size(), 1u);
    EXPECT_EQ(at(1, false)[0]->op, ScriptCommand::KeyDown);
    // F12's release carried over from frame 1, then the two mouse lines. The release comes first
    // because its line stands earlier in the script.
    ASSERT_EQ(at(2, false).size(), 3u);
    EXPECT_EQ(at(2, false)[0]->op, ScriptCommand::KeyUp); // F12 released the frame after
    EXPECT_EQ(at(2, false)[0]->a, KEY_F12);
    EXPECT_EQ(at(2, false)[1]->a, -5);
    EXPECT_EQ(at(2, false)[1]->b, 7);
    // MIDDLE is released one frame after its click in frame 3, ahead of the wheel line.
    ASSERT_EQ(at(4, false).size(), 2u);
    EXPECT_EQ(at(4, false)[0]->op, ScriptCommand::MouseUp);
    EXPECT_EQ(at(4, false)[0]->a, MOUSEB_MIDDLE);

    // text and stdin keep the whole rest of the line, '#' included.
    EXPECT_EQ(at(5, false)[0]->text, "Hello # world");
    EXPECT_EQ(at(9, false)[1]->text, "go north");
    // Index 0 is the joystick line, so index 1 is the first joyaxis line.
    EXPECT_FLOAT_EQ(at(8, false)[1]->value, -0.5f);

    EXPECT_TRUE(at(10, false).empty());
    ASSERT_EQ(at(10, true).size(), 3u);
    EXPECT_EQ(at(10, true)[2]->text, "ui.xml");
    EXPECT_EQ(script.GetQuitFrame(), 11);
}

TEST(InputScriptTest, TextAndStdinDeliverTheRestOfTheLineExactly)
{
    // Only the one blank after the command separates; what follows is typed as it stands.
    const struct
    {
        const char* line;
        // Expected text, compared exactly. A carriage return before the newline belongs to the
        // line ending and is dropped, yet blanks before it stay. stdin may be empty, whereas text
        // without an argument is rejected by the malformed-line test.
        const char* typed;
    } cases[] = {
        {"1 text   three before, two after  \n", "  three before, two after  "},
        {"1 text \t tab and blank\n", "\t tab and blank"},
        {"1 text  \n", " "},
        {"1 stdin  look \r\n", " look "},
        {"1 stdin\n", ""},
        {"  1   text x\n", "x"},
    };
    for (const auto& c : cases)
    {
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.line, "s", error)) << c.line << error;
        ASSERT_EQ(script.GetCommands().size(), 1u) << c.line;
        EXPECT_EQ(script.GetCommands()[0].text, c.typed) << c.line;
    }
}

TEST(InputScriptTest, CommandsAreOrderedByFrameThenByLine)
{
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("5 keydown B\n2 keydown A\n5 keydown C\n", "s", error)) << error;
    const auto& c = script.GetCommands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].a, KEY_A);
    EXPECT_EQ(c[1].a, KEY_B);
    EXPECT_EQ(c[2].a, KEY_C);
    EXPECT_EQ(c[2].line, 3);
}

TEST(InputScriptTest, EachMalformedCommandIsReportedWithFileAndLine)
{
    // Every bad line comes second, after a good one, so the line number is 2.
    const std::vector<std::string> bad = {
        "x keydown A",
        "-1 keydown A",
        "3",
        "3 jump",
        "3 keydown",
        "3 keydown A B",
        "3 keydown NOPE",
        "3 keyup",
        "3 key",
        "3 mousemove 1",
        "3 mousemove a b",
        "3 mousemove 1 2 3",
        "3 mousepos -1 5",
        "3 mousedown",
        "3 mousedown X1",
        "3 mouseup UP",
        "3 click",
        "3 wheel",
        "3 wheel 1.5",
        "3 text",
        "3 touchbegin 1 2",
        "3 touchbegin a 2 3",
        "3 touchmove 1 2",
        "3 touchend",
        "3 touchend -1",
        "3 joystick Pad 2",
        "3 joystick Pad x 2",
        "3 joystick Pad 2 -1",
        "3 joyaxis Pad 0 0.5",
        "3 joyaxis 0 0",
        "3 joyaxis 0 0 1.5",
        "3 joyaxis 0 0 x",
        "3 resize 800",
        "3 resize 0 600",
        "3 screenshot",
        "3 dumpscene",
        "3 dumpui",
        "3 dumpui a b",
        "3 quit now",
    };
    // A line can be bad for what it refers to rather than for its form: "joyaxis Pad 0 0.5" is
    // well formed, but no joystick named Pad has been added by then.
    for (const std::string& line : bad)
    {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse("0 keydown A\n" + line + "\n", "input.txt", error)) << line;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // error begins with the prefix.
        EXPECT_EQ(error.rfind("input.txt:2: ", 0), 0u) << line << " -> " << error;
        EXPECT_GT(error.size(), std::string("input.txt:2: ").size()) << "a message for " << line;
        // The good first line must be dropped as well: a script is kept whole or not at all.
        EXPECT_TRUE(script.IsEmpty()) << "nothing is kept from a bad script";
    }
}

TEST(InputScriptTest, AHashInPlaceOfTheCommandIsAnUnknownCommand)
{
    // Such a line once had its arguments read past their end; only a line's first non-blank makes
    // it a comment.
    struct Case
    {
        const char* line;
        const char* error;
    };
    for (const Case& c : {Case{"0 #key", "h:1: unknown command '#key'"}, Case{"7 #", "h:1: unknown command '#'"},
                          Case{"3 #quit A", "h:1: unknown command '#quit'"}})
    {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.line, "h", error)) << c.line;
        // The whole message is compared, so it must quote just the unknown word, without the A
        // that follows #quit. These texts have no final newline and must still be parsed.
        EXPECT_EQ(error, c.error);
    }
}

TEST(InputScriptTest, TheUsageNamesEveryCommandWithItsArguments)
{
    // The newline and two blanks put before a name require it to start its own line. The blank
    // after the arguments keeps a longer word from matching, so "key KEY" is not satisfied by
    // keydown.
    const std::string usage = InputScriptUsage();
    for (const char* command : {"  keydown KEY ", "  key KEY ", "  mousemove DX DY ", "  click BUTTON ", "  text TEXT ",
                                "  joystick NAME AXES BUTTONS ", "  joyaxis JOYSTICK AXIS VALUE ", "  stdin LINE ",
                                "  dumpui FILE ", "  quit "})
        EXPECT_NE(usage.find(std::string("\n") + command), std::string::npos) << command;
}

TEST(InputScriptTest, JoystickReferencesMustExistAtTheirFrame)
{
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse("5 joystick Pad 2 2\n3 joyaxis Pad 0 0.5\n", "j", error));
    EXPECT_EQ(error.rfind("j:2: ", 0), 0u) << error;
    EXPECT_FALSE(script.Parse("0 joystick Pad 2 2\n1 joyaxis Pad 2 0.5\n", "j", error)); // axis 2 of 2
    EXPECT_FALSE(script.Parse("0 joystick Pad 2 2\n1 joystick Pad 1 1\n", "j", error));  // twice
    // Within one frame the line order decides, so an axis may move in the frame that adds its
    // joystick. With two axes the valid indices are 0 and 1. The same object parses this after
    // three failures, which must leave nothing behind.
    EXPECT_TRUE(script.Parse("0 joystick Pad 2 2\n0 joyaxis Pad 1 1\n", "j", error)) << error;
}

TEST(InputScriptTest, UnreadableFileIsReported)
{
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Load("/nonexistent/dir/script.txt", error));
    EXPECT_NE(error.find("/nonexistent/dir/script.txt"), std::string::npos);
}
