/*
 * Runs a small turn-based survival game on text lines. Lines come from the engine console as
 * events and from standard input by polling in HandleUpdate, and both end in HandleInput. While
 * gameOn is true a line is a command, and those that take a turn finish in Advance, which moves
 * the predator, hunger and food on by one step. EndGame clears gameOn, after which HandleInput
 * takes a line as the answer to the replay question, and StartGame resets the state.
 */
#include "samples/ui/ConsoleInput.h"

#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Time.h"
#include "framework/SampleDescriptor.h"
#include "graphics/Graphics.h"
#include "input/Input.h"
#include "input/InputEvents.h"
#include "math/Random.h"
#include "runtime/Engine.h"
#include "runtime/Platform.h"
#include "ui/Button.h"
#include "ui/Console.h"
#include "ui/UIEvents.h"
#include "window/NativeWindow.h"

namespace Kelo
{

KELO_SAMPLE(ConsoleInput) = {
    .id = "ConsoleInput",
    .title = "Console Input",
    .description = "A turn-based text game played through the console",
    .tags = {"ui", "console", "standard input"},
    .factory = &MakeSample<ConsoleInput>,
    .patch = {.hidden = {"Button2", "Hat0"}},
};

namespace
{
// Indexed by hunger, 0 to 5. Values outside that range end the game before they are looked up.
const char* const hungerLevels[] = {"bursting", "well-fed", "fed", "hungry", "very hungry", "starving"};

// Indexed by keloThreat - 1, for threats 1 to 3.
const char* const keloThreatLevels[] = {"Suddenly Kelo appears from a dark corner of the fish tank",
                                        "Kelo seems to have his eyes set on you",
                                        "Kelo is homing in on you mercilessly"};
} // namespace

ConsoleInput::ConsoleInput(Context* context) : Sample(context, ConsoleInputDescriptor)
{
}

void ConsoleInput::Start()
{
    SampleStart();

    auto* console = GetSubsystem<Console>();
    // Typed lines are the game's commands, never code to run.
    if (console)
        console->SetExecuteCommands(false);

    SubscribeToEvent(E_CONSOLECOMMAND, &ConsoleInput::HandleConsoleCommand);
    SubscribeToEvent(E_UPDATE, &ConsoleInput::HandleUpdate);
    SubscribeToEvent(E_KEYDOWN, &ConsoleInput::HandleEscKeyDown);

    SetLogoVisible(false);

    auto* graphics = GetSubsystem<Graphics>();
    if (console)
    {
        // One row per 16 pixels: a window 800 high gets 50 rows and a buffer of 100. Without
        // graphics it is 20 and 40.
        const unsigned rows = graphics ? static_cast<unsigned>(graphics->GetHeight()) / 16 : 20;
        console->SetNumRows(rows);
        console->SetNumBufferedRows(2 * rows);
        console->SetCommandInterpreter(Console::ENGINE_INTERPRETER);
        // Kept so that HandleConsoleCommand can tell this interpreter's lines from those meant for
        // others.
        interpreter_ = console->GetCommandInterpreter();
        console->SetVisible(true);
        console->GetCloseButton()->SetVisible(false);
    }

    if (auto* input = GetSubsystem<Input>())
        input->SetMouseVisible(true);

    // A fullscreen window gets no separate console window; windowed or without graphics, one is
    // opened.
    if (!graphics || !graphics->GetWindow()->GetFullscreen())
        OpenConsoleWindow();

    StartGame();

    // Seeding after StartGame is early enough, as StartGame draws no random numbers; the first
    // draw is in Advance.
    SetRandomSeed(Time::GetSystemTime());
}

void ConsoleInput::HandleConsoleCommand(StringHash /*eventType*/, VariantMap& eventData)
{
    if (eventData[ConsoleCommand::P_ID].GetString() == interpreter_)
        HandleInput(eventData[ConsoleCommand::P_COMMAND].GetString());
}

void ConsoleInput::HandleUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    const std::string input = GetConsoleInput();
    // An empty result means there is nothing to handle this frame. Passing it on would print the
    // empty-input message on frame after frame.
    if (!input.empty())
        HandleInput(input);
}

void ConsoleInput::HandleEscKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    // Ends the game even with the console shown, unlike the framework's Esc.
    if (eventData[KeyDown::P_KEY].GetInt() == KEY_ESCAPE)
        Exit();
}

// Also starts a replay, so every value the turns change is reset here. Hunger 2 reads as "fed",
// and threat 0 means Kelo is away.
void ConsoleInput::StartGame()
{
    Print("Welcome to the Kelo adventure game! You are the newest fish in the tank your\n"
          "objective is to survive as long as possible. Beware of hunger and the merciless\n"
          "predator cichlid Kelo, who appears from time to time. Evading Kelo is easier\n"
          "with an empty stomach. Type 'help' for available commands.");

    gameOn = true;
    foodAvailable = false;
    eatenLastTurn = false;
    numTurns = 0;
    hunger = 2;
    keloThreat = 0;
}

void ConsoleInput::EndGame(const std::string& message)
{
    Print(message);
    Print("Game over! You survived " + std::to_string(numTurns) + " turns.\nDo you want to play again (Y/N)?");
    gameOn = false;
}

// Plays out one turn after a command. A positive keloThreat counts up towards being eaten, a
// negative one counts back to 0 after a successful hide, and at 0 Kelo has a 20% chance to appear.
// Either death returns before the turn is counted.
void ConsoleInput::Advance()
{
    // The predator.
    if (keloThreat > 0)
    {
        ++keloThreat;
        // Kelo appears at 1 and the next turns bring 2 and 3, so the third turn after the
        // appearance is fatal. Checking here also keeps 4 away from the three-entry table below.
        if (keloThreat > 3)
        {
            EndGame("Kelo has eaten you!");
            return;
        }
    }
    else if (keloThreat < 0)
        ++keloThreat;
    else if (Random() < 0.2f)
        keloThreat = 1;

    if (keloThreat > 0)
        Print(std::string(keloThreatLevels[keloThreat - 1]) + ".");

    // Hunger grows every fourth turn unless the fish just ate.
    if ((numTurns & 3) == 0 && !eatenLastTurn)
    {
        // The first turn (numTurns = 0) already counts. A fish that never eats goes from 2 to 3, 4
        // and 5 at numTurns 0, 4 and 8, and starves at 12 if Kelo does not get it first.
        ++hunger;
        if (hunger > 5)
        {
            EndGame("You have died from starvation!");
            return;
        }
        Print("You are " + std::string(hungerLevels[hunger]) + ".");
    }

    // A meal shields just the turn it was eaten in.
    eatenLastTurn = false;

    // Food lasts for one command: dropped at the end of a turn, it is gone after the next if not
    // eaten. A turn that removes it this way does not roll for new food.
    if (foodAvailable)
    {
        Print("The floating pieces of fish food are quickly eaten by other fish in the tank.");
        foodAvailable = false;
    }
    else if (Random() < 0.15f)
    {
        Print("The overhead dispenser drops pieces of delicious fish food to the water!");
        foodAvailable = true;
    }

    ++numTurns;
}

void ConsoleInput::HandleInput(const std::string& input)
{
    // Commands match regardless of case and outer spaces; the original text is kept for the error
    // message.
    const std::string inputLower = TrimInput(ToLower(input));
    if (inputLower.empty())
    {
        Print("Empty input given!");
        return;
    }

    // Tested before gameOn, so quitting also works at the replay question.
    if (inputLower == "quit" || inputLower == "exit")
    {
        Exit();
        return;
    }

    if (gameOn)
    {
        // Help and score do not call Advance, so they cost no turn.
        if (inputLower == "help")
            Print("The following commands are available: 'eat', 'hide', 'wait', 'score', 'quit'.");
        else if (inputLower == "score")
            Print("You have survived " + std::to_string(numTurns) + " turns.");
        else if (inputLower == "eat")
        {
            if (foodAvailable)
            {
                Print("You eat several pieces of fish food.");
                foodAvailable = false;
                eatenLastTurn = true;
                // A hungry fish gains more: 5 drops to 3 and 4 to 2, while 3 drops to 2. Eating at
                // 0 gives -1, which is fatal.
                hunger -= (hunger > 3) ? 2 : 1;
                if (hunger < 0)
                {
                    EndGame("You have killed yourself by over-eating!");
                    // Skips Advance, which would otherwise play a turn in a finished game and
                    // could end it a second time.
                    return;
                }
                Print("You are now " + std::string(hungerLevels[hunger]) + ".");
            }
            else
                Print("There is no food available.");
            // Trying to eat without food still uses up the turn.
            Advance();
        }
        else if (inputLower == "wait")
        {
            Print("Time passes...");
            Advance();
        }
        else if (inputLower == "hide")
        {
            if (keloThreat > 0)
            {
                // A hungry fish is light enough to always get away; a fed one has even odds.
                const bool evadeSuccess = hunger > 2 || Random() < 0.5f;
                if (evadeSuccess)
                {
                    Print("You hide behind the thick bottom vegetation, until Kelo grows bored.");
                    // Advance below raises this to -1 at once and the next turn to 0, so Kelo can
                    // reappear on the turn after that at the earliest. A failed hide leaves the
                    // threat as it is, and Advance then raises it.
                    keloThreat = -2;
                }
                else
                    Print("Your movements are too slow you are unable to hide from Kelo.");
            }
            else
                Print("There is nothing to hide from.");
            Advance();
        }
        else
            Print("Cannot understand the input '" + input + "'.");
    }
    else
    {
        // The empty case has returned above, so there is a first character. It alone decides:
        // "yes" works like "y".
        const char c = inputLower[0];
        if (c == 'y')
            StartGame();
        else if (c == 'n')
            Exit();
        else
            Print("Please answer 'y' or 'n'.");
    }
}

std::string ConsoleInput::TrimInput(const std::string& input)
{
    return Trim(input);
}

void ConsoleInput::Print(const std::string& output)
{
    // No time or level prefix: the game's text reads as a story.
    Log::WriteRaw(output + "\n");
}

void ConsoleInput::Exit()
{
    if (auto* engine = GetSubsystem<Engine>())
        engine->Exit();
}

} // namespace Kelo
