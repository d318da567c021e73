#pragma once

#include "core/Object.h"
#include "math/Color.h"
#include "math/MathDefs.h"

#include <deque>
#include <string>
#include <vector>

namespace Kelo
{

class BorderImage;
class Button;
class LineEdit;
class Text;
class UIElement;
class XMLFile;

/// The in-game console: the log's lines over the top of the window and a command line. Entered
/// lines raise E_CONSOLECOMMAND with the selected command interpreter's name; the built-in "Engine"
/// interpreter also runs a few commands itself ("help", "clear", "quit") unless told not to execute
/// lines (SetExecuteCommands(false)), so that a program can take the command line over.
class Console : public Object
{
    KELO_OBJECT(Console, Object);

public:
    explicit Console(Context* context);
    ~Console() override;

    /// Styles every part of the console ("ConsoleBackground", "ConsoleText", "ConsoleLineEdit",
    /// "ConsoleButton", "CloseButton").
    void SetDefaultStyle(XMLFile* style);
    XMLFile* GetDefaultStyle() const;
    void SetVisible(bool enable);
    bool IsVisible() const;
    void Toggle() { SetVisible(!IsVisible()); }
    /// Rows shown at once.
    void SetNumRows(unsigned rows);
    unsigned GetNumRows() const { return static_cast<unsigned>(rowTexts_.size()); }
    /// Log lines kept for scrolling back (at least the shown rows).
    void SetNumBufferedRows(unsigned rows);
    unsigned GetNumBufferedRows() const { return numBufferedRows_; }
    /// Lines currently kept.
    unsigned GetNumStoredRows() const { return static_cast<unsigned>(rows_.size()); }
    const std::string& GetStoredRow(unsigned index) const;
    /// Text of a shown row, top first.
    const std::string& GetRowText(unsigned index) const;
    /// Names the interpreter the command line sends to; false for a name not in the list.
    bool SetCommandInterpreter(const std::string& name);
    const std::string& GetCommandInterpreter() const { return interpreter_; }
    /// Adds an interpreter the user can pick by clicking the interpreter button.
    void AddCommandInterpreter(const std::string& name);
    const std::vector<std::string>& GetCommandInterpreters() const { return interpreters_; }
    /// Whether the built-in interpreter runs the lines it is given.
    void SetExecuteCommands(bool enable) { executeCommands_ = enable; }
    bool GetExecuteCommands() const { return executeCommands_; }
    /// Whether showing the console focuses its command line (default true).
    void SetFocusOnShow(bool enable) { focusOnShow_ = enable; }
    /// Lines entered so far (oldest first), for Up and Down.
    const std::vector<std::string>& GetHistory() const { return history_; }
    /// Hands a line to the command line as if typed and entered.
    void ExecuteLine(const std::string& line);

    BorderImage* GetBackground() const { return background_; }
    LineEdit* GetLineEdit() const { return lineEdit_; }
    Button* GetCloseButton() const { return closeButton_; }
    Button* GetInterpreterButton() const { return interpreterButton_; }

    /// Name of the built-in interpreter.
    static const char* ENGINE_INTERPRETER;

private:
    struct Row
    {
        std::string text;
        int level;
    };
    void HandleLogMessage(StringHash eventType, VariantMap& eventData);
    void HandleTextFinished(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    void HandleRootResized(StringHash eventType, VariantMap& eventData);
    void AddRow(const std::string& text, int level);
    void UpdateRows();
    void UpdateSize();
    bool RunBuiltIn(const std::string& line);

    SharedPtr<BorderImage> background_;
    SharedPtr<UIElement> rowContainer_;
    std::vector<SharedPtr<Text>> rowTexts_;
    SharedPtr<UIElement> commandLine_;
    SharedPtr<Button> interpreterButton_;
    SharedPtr<Text> interpreterText_;
    SharedPtr<LineEdit> lineEdit_;
    SharedPtr<Button> closeButton_;
    std::deque<Row> rows_;
    unsigned numBufferedRows_{256};
    /// Rows that fit in the window.
    unsigned fitRows_{M_MAX_UNSIGNED};
    /// Rows scrolled back from the newest.
    unsigned scroll_{0};
    std::vector<std::string> interpreters_;
    std::string interpreter_;
    std::vector<std::string> history_;
    unsigned historyPosition_{0};
    bool executeCommands_{true};
    bool focusOnShow_{true};
    bool inLogHandler_{false};
    /// Colour of ordinary rows, from the style.
    Color rowColor_{Color::WHITE};
};

} // namespace Kelo
