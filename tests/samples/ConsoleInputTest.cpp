// The console game: its turn rules over a seeded game, and the input edge cases.
#include "samples/ui/ConsoleInput.h"
#include "harness/TestHarness.h"

#include "core/Context.h"
#include "math/Random.h"
#include "ui/Sprite.h"
#include "ui/UIEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kelo;

namespace
{

// Runs the sample in a harness and lets a test play it by typing lines or by setting the game's
// fields directly. Each test gets a fresh fixture, so a changed field does not carry over.
class ConsoleGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so tests may use the
        // game pointer without checking it.
        ASSERT_TRUE(h.Start("ConsoleInput"));
        // The cast is unchecked and relies on the sample name passed to Start.
        game = static_cast<ConsoleInput*>(h.GetApplication());
        h.Step(1);
    }

    /// Types one line on standard input and runs the frame that reads it.
    void Type(const std::string& line)
    {
        // Cleared first, so that Output holds only the replies to this one line.
        h.ClearLog();
        // The script line carries the current frame index, so the very next step reads it: at
        // index 7, typing help becomes "7 stdin help".
        ASSERT_TRUE(h.Script(std::to_string(h.GetFrameIndex()) + " stdin " + line + "\n"));
        h.Step(1);
    }

    // Joins the logged lines with nothing between them, so a line break in an expected text has to
    // come from the log itself.
    std::string Output() const
    {
        std::string out;
        for (const std::string& line : h.GetLogLines())
            out += line;
        return out;
    }

    TestHarness h;
    ConsoleInput* game{nullptr};
};

// One typed line and the complete game state expected after it; the numbers are absolute values,
// not changes.
struct Turn
{
    const char* input;
    // Each text must occur somewhere in the output. Their order is not checked, and extra output
    // goes unnoticed.
    std::vector<const char*> expected;
    // The threat can be negative: a successful hide leaves it at -1 at the end of that turn.
    int hunger, keloThreat, numTurns;
    bool foodAvailable, gameOn;
};

// One game with seed 4, whose first draws are 0.018 0.754 0.139 0.135 0.198 0.646 0.844 0.913 0.290
// 0.895 0.216 0.053 0.100 0.069 0.895 0.824: Kelo shows up at once, food drops on turns 3 and 4, a
// lucky hide, a second predator that an unlucky hide cannot shake, and a new game after the loss.
const std::vector<Turn> SEEDED_GAME = {
    {"help", {"The following commands are available: 'eat', 'hide', 'wait', 'score', 'quit'."}, 2, 0, 0, false, true},
    {"  WAIT ",
     {"Time passes...", "Suddenly Kelo appears from a dark corner of the fish tank.", "You are hungry."},
     3,
     1,
     1,
     false,
     true},
    {"eat",
     {"There is no food available.", "Kelo seems to have his eyes set on you.",
      "The overhead dispenser drops pieces of delicious fish food to the water!"},
     3,
     2,
     2,
     true,
     true},
    {"eat",
     {"You eat several pieces of fish food.", "You are now fed.", "Kelo is homing in on you mercilessly.",
      "The overhead dispenser drops pieces of delicious fish food to the water!"},
     2,
     3,
     3,
     true,
     true},
    {"hide",
     {"You hide behind the thick bottom vegetation, until Kelo grows bored.",
      "The floating pieces of fish food are quickly eaten by other fish in the tank."},
     2,
     -1,
     4,
     false,
     true},
    {"score", {"You have survived 4 turns."}, 2, -1, 4, false, true},
    {"wait", {"Time passes...", "You are hungry."}, 3, 0, 5, false, true},
    {"wait", {"Time passes..."}, 3, 0, 6, false, true},
    {"wait", {"Time passes..."}, 3, 0, 7, false, true},
    {"wait", {"The overhead dispenser drops pieces of delicious fish food to the water!"}, 3, 0, 8, true, true},
    // Having eaten, the fish does not get hungrier on turn 8 although 8 is a multiple of 4.
    {"eat",
     {"You are now fed.", "Suddenly Kelo appears from a dark corner of the fish tank.",
      "The overhead dispenser drops pieces of delicious fish food to the water!"},
     2,
     1,
     9,
     true,
     true},
    {"hide",
     {"Your movements are too slow you are unable to hide from Kelo.", "Kelo seems to have his eyes set on you.",
      "The floating pieces of fish food are quickly eaten by other fish in the tank."},
     2,
     2,
     10,
     false,
     true},
    {"wait", {"Kelo is homing in on you mercilessly."}, 2, 3, 11, false, true},
    {"wait",
     {"Kelo has eaten you!", "Game over! You survived 11 turns.\nDo you want to play again (Y/N)?"},
     2,
     4,
     11,
     false,
     false},
    {"maybe", {"Please answer 'y' or 'n'."}, 2, 4, 11, false, false},
    {"Yes", {"Welcome to the Kelo adventure game!"}, 2, 0, 0, false, true},
};

} // namespace

// Plays the table as one continuous game. For example, the waits that begin at turn counts 0 and 4
// each raise hunger from 2 to 3, while those that begin at 5, 6 and 7 leave it at 3.
TEST_F(ConsoleGameTest, SeededGameFollowsTheTurnRules)
{
    ASSERT_NE(game, nullptr);
    // The sample seeds from the clock at start; a fixed seed makes the game repeatable.
    SetRandomSeed(4);
    // Every row builds on the state and the random draws of the rows before it, so adding,
    // removing or reordering a turn changes what the later rows must expect.
    for (std::size_t i = 0; i < SEEDED_GAME.size(); ++i)
    {
        const Turn& turn = SEEDED_GAME[i];
        // The index counts table rows, not game turns: row 5 is "score", typed when the game
        // stands at turn 4.
        SCOPED_TRACE("turn " + std::to_string(i) + ": '" + turn.input + "'");
        Type(turn.input);
        const std::string out = Output();
        for (const char* text : turn.expected)
            EXPECT_NE(out.find(text), std::string::npos) << "missing: " << text << "\noutput:\n" << out;
        EXPECT_EQ(game->hunger, turn.hunger);
        EXPECT_EQ(game->keloThreat, turn.keloThreat);
        EXPECT_EQ(game->numTurns, turn.numTurns);
        EXPECT_EQ(game->foodAvailable, turn.foodAvailable);
        EXPECT_EQ(game->gameOn, turn.gameOn);
        // Losing the game and answering the question afterwards must not end the sample; this
        // holds after every row.
        EXPECT_FALSE(h.IsExiting());
    }
}

TEST_F(ConsoleGameTest, StartsWithTheWelcomeAndHidesTheLogo)
{
    EXPECT_TRUE(h.LogContains("Welcome to the Kelo adventure game! You are the newest fish in the tank your"));
    EXPECT_TRUE(h.LogContains("with an empty stomach. Type 'help' for available commands."));
    EXPECT_TRUE(game->gameOn);
    EXPECT_EQ(game->hunger, 2);
    EXPECT_EQ(game->numTurns, 0);
    // A missing sprite is accepted, since there is then no logo to hide.
    if (game->GetLogoSprite())
    {
        EXPECT_FALSE(game->GetLogoSprite()->IsVisible());
    }
}

TEST_F(ConsoleGameTest, InputIsCleanedButEchoedAsTyped)
{
    // Blanks around the word and its case are ignored, so this is the eat command. With no food in
    // the tank it still uses up a turn.
    Type("   EAT  ");
    EXPECT_NE(Output().find("There is no food available."), std::string::npos);
    EXPECT_EQ(game->numTurns, 1);

    // An unknown command is quoted in its original case and costs no turn, so the count stays at
    // 1.
    Type("Eat Now");
    EXPECT_NE(Output().find("Cannot understand the input 'Eat Now'."), std::string::npos);
    EXPECT_EQ(game->numTurns, 1);

    // A line of blanks from the console's command line.
    h.ClearLog();
    VariantMap& data = game->GetEventDataMap();
    data[ConsoleCommand::P_COMMAND] = std::string("    ");
    // The game answers only to commands that carry its own interpreter name; without it the event
    // would be ignored and no message logged.
    data[ConsoleCommand::P_ID] = game->GetCommandInterpreterName();
    game->SendEvent(E_CONSOLECOMMAND, data);
    EXPECT_NE(Output().find("Empty input given!"), std::string::npos);
    EXPECT_EQ(game->numTurns, 1);
}

TEST_F(ConsoleGameTest, HelpAndScoreNeverAdvance)
{
    // Seeds the generator, notes the number it gives first, then seeds it again the same way. The
    // last check can match only if the commands in between left the generator where it was.
    const unsigned seed = GetRandomSeed();
    SetRandomSeed(seed);
    const float next = Random();
    SetRandomSeed(seed);
    Type("help");
    Type("score");
    EXPECT_NE(Output().find("You have survived 0 turns."), std::string::npos);
    EXPECT_EQ(game->numTurns, 0);
    EXPECT_EQ(game->hunger, 2);
    // No random number was drawn either.
    EXPECT_EQ(Random(), next);
}

// Feeds the fish at several hunger levels. Levels 4 and 5 drop by two, to 2 and 3, while 3 and 1
// drop by one, to 2 and 0.
TEST_F(ConsoleGameTest, EatingRules)
{
    struct Case
    {
        int hungerBefore;
        int hungerAfter;
        const char* message;
    };
    const Case cases[] = {{4, 2, "You are now fed."},
                          {5, 3, "You are now hungry."},
                          {3, 2, "You are now fed."},
                          {1, 0, "You are now bursting."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hungerBefore);
        // The turn count is not reset between cases: it runs 0, 1, 2, 3, so the first case is the
        // one that eats on a multiple of 4.
        game->hunger = c.hungerBefore;
        // Set again for every case, because whether food is left after a turn depends on random
        // draws.
        game->foodAvailable = true;
        game->keloThreat = -2; // keeps the predator away this turn
        Type("eat");
        EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
        // Eating counts against this turn's hunger even on a multiple of 4.
        EXPECT_EQ(game->hunger, c.hungerAfter);
        EXPECT_NE(Output().find("You eat several pieces of fish food."), std::string::npos);
    }

    // Eating while bursting kills the fish without ending the turn.
    game->hunger = 0;
    game->foodAvailable = true;
    // The loop above has already advanced the count, so the expected number is read here rather
    // than written out.
    const int turns = game->numTurns;
    Type("eat");
    EXPECT_NE(Output().find("You have killed yourself by over-eating!"), std::string::npos);
    EXPECT_NE(Output().find("Game over! You survived " + std::to_string(turns) + " turns."), std::string::npos);
    EXPECT_FALSE(game->gameOn);
    EXPECT_EQ(game->numTurns, turns);
}

// Starts one step before the loss. The wait lifts the threat from 3 to 4, which is fatal, and the
// fatal turn is not counted, so the report says 7 and not 8.
TEST_F(ConsoleGameTest, ALossOnTheEighthTurnReportsSeven)
{
    game->numTurns = 7;
    game->keloThreat = 3;
    Type("wait");
    EXPECT_NE(Output().find("Kelo has eaten you!"), std::string::npos);
    EXPECT_NE(Output().find("Game over! You survived 7 turns."), std::string::npos);
    EXPECT_FALSE(game->gameOn);
}

TEST_F(ConsoleGameTest, StarvationEndsTheGame)
{
    // Hunger rises on a turn that begins at a multiple of 4, so a wait at count 4 pushes it beyond
    // 5 and the fish starves.
    game->hunger = 5;
    game->numTurns = 4;
    // Keeps the predator away, so that hunger alone can end the game.
    game->keloThreat = -2;
    Type("wait");
    EXPECT_NE(Output().find("You have died from starvation!"), std::string::npos);
    EXPECT_NE(Output().find("Game over! You survived 4 turns."), std::string::npos);
    EXPECT_FALSE(game->gameOn);
}

TEST_F(ConsoleGameTest, HungryFishAlwaysEvades)
{
    // Hiding can depend on chance and no seed is fixed here, so one success could be luck; twenty
    // in a row make the rule credible.
    for (int i = 0; i < 20; ++i)
    {
        game->hunger = 3;
        game->keloThreat = 2;
        // 1 is not a multiple of 4, so hunger stays at 3 for the whole turn.
        game->numTurns = 1;
        Type("hide");
        EXPECT_NE(Output().find("You hide behind the thick bottom vegetation"), std::string::npos);
        // -2 from the hide, raised to -1 by the same turn's end.
        EXPECT_EQ(game->keloThreat, -1);
    }
    // At threat 0 there is no predator around, and the command is answered with a refusal.
    game->keloThreat = 0;
    Type("hide");
    EXPECT_NE(Output().find("There is nothing to hide from."), std::string::npos);
}

TEST(ConsoleGameAnswers, AfterGameOver)
{
    // An answer has one of three outcomes: it exits, starts a new game, or, with both flags false,
    // has the question put again.
    struct Case
    {
        const char* answer;
        bool exits;
        bool newGame;
    };
    const Case cases[] = {{"y", false, true},    {"Yes please", false, true}, {"n", true, false},
                          {"No", true, false},   {"exit", true, false},       {"QUIT", true, false},
                          {"what", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Each answer gets its own harness, because some of them end the sample.
        TestHarness h;
        ASSERT_TRUE(h.Start("ConsoleInput"));
        auto* game = static_cast<ConsoleInput*>(h.GetApplication());
        h.Step(1);
        // Clearing the flag is enough to make the next line count as an answer; no loss has to be
        // played first.
        game->gameOn = false;
        // Removes the welcome logged at start, so that finding it later proves a new game began.
        h.ClearLog();
        ASSERT_TRUE(h.Script(std::to_string(h.GetFrameIndex()) + " stdin " + c.answer + "\n"));
        h.Step(2);
        EXPECT_EQ(h.IsExiting(), c.exits);
        EXPECT_EQ(game->gameOn, c.newGame);
        EXPECT_EQ(h.LogContains("Welcome to the Kelo adventure game!"), c.newGame);
        if (!c.exits && !c.newGame)
        {
            EXPECT_TRUE(h.LogContains("Please answer 'y' or 'n'."));
        }
    }
}

TEST(ConsoleGameAnswers, QuitDuringAGameAndEscWithTheConsoleShown)
{
    {
        TestHarness h;
        ASSERT_TRUE(h.Start("ConsoleInput"));
        // Scripted before any frame has run, so the line waits until frame 2.
        h.Script("2 stdin quit\n");
        // Fewer frames than the ten asked for means that the run ended early.
        EXPECT_LT(h.Step(10), 10u);
        EXPECT_TRUE(h.IsExiting());
    }
    {
        // The console is shown from the start; Esc still ends this sample.
        TestHarness h;
        ASSERT_TRUE(h.Start("ConsoleInput"));
        h.Script("2 key ESCAPE\n");
        EXPECT_LT(h.Step(10), 10u);
        EXPECT_TRUE(h.IsExiting());
    }
}

TEST(ConsoleGameAnswers, ConsoleCommandsReachTheGameOnlyFromItsInterpreter)
{
    TestHarness h;
    ASSERT_TRUE(h.Start("ConsoleInput"));
    auto* game = static_cast<ConsoleInput*>(h.GetApplication());
    h.Step(1);
    const std::string interpreter = game->GetCommandInterpreterName();
    ASSERT_FALSE(interpreter.empty());

    VariantMap& data = game->GetEventDataMap();
    data[ConsoleCommand::P_COMMAND] = std::string("wait");
    // The same command under a foreign name must leave the turn count at 0.
    data[ConsoleCommand::P_ID] = std::string("SomeOtherInterpreter");
    game->SendEvent(E_CONSOLECOMMAND, data);
    EXPECT_EQ(game->numTurns, 0);

    // The map is fetched and filled anew, so the second event does not depend on what the first
    // send left in it.
    VariantMap& data2 = game->GetEventDataMap();
    data2[ConsoleCommand::P_COMMAND] = std::string("wait");
    data2[ConsoleCommand::P_ID] = interpreter;
    game->SendEvent(E_CONSOLECOMMAND, data2);
    EXPECT_EQ(game->numTurns, 1);
    EXPECT_TRUE(h.LogContains("Time passes..."));
}
