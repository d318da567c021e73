#pragma once

#include "framework/Sample.h"

#include <string>

namespace Kelo
{

/// A turn-based text game played through the console's command line and standard input: a fish
/// in a tank surviving hunger and the predator Kelo.
class ConsoleInput : public Sample
{
    KELO_OBJECT(ConsoleInput, Sample);

public:
    explicit ConsoleInput(Context* context);

    void Start() override;

    /// One line of player input, from the console or standard input.
    void HandleInput(const std::string& input);
    /// The console's command interpreter whose lines are the game's input.
    const std::string& GetCommandInterpreterName() const { return interpreter_; }

    // Game state, readable by tests.
    bool gameOn{false};
    bool foodAvailable{false};
    bool eatenLastTurn{false};
    int numTurns{0};
    int hunger{0};
    int keloThreat{0};

private:
    void HandleConsoleCommand(StringHash eventType, VariantMap& eventData);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandleEscKeyDown(StringHash eventType, VariantMap& eventData);
    void StartGame();
    void EndGame(const std::string& message);
    void Advance();
    static std::string TrimInput(const std::string& input);
    void Print(const std::string& output);
    void Exit();

    /// Name of the console's command interpreter whose lines reach the game.
    std::string interpreter_;
};

} // namespace Kelo
