/*
 * Shows the log as rows of text above a command line and passes entered lines on as events. Log
 * messages and echoed commands both go into rows_, a bounded list with the oldest line first, and
 * UpdateRows copies a window of it, set by scroll_ and fitRows_, into the Text elements. A typed
 * line goes from HandleTextFinished to ExecuteLine, which records and echoes it, sends
 * E_CONSOLECOMMAND and may then run it as a built-in. Code that changes rows_ or scroll_ has to
 * call UpdateRows afterwards, as neither redraws by itself.
 */
#include "ui/Console.h"

#include "core/Context.h"
#include "core/CoreEvents.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "input/InputConstants.h"
#include "input/InputEvents.h"
#include "resource/XMLFile.h"
#include "ui/BorderImage.h"
#include "ui/Button.h"
#include "ui/LineEdit.h"
#include "ui/Text.h"
#include "ui/UI.h"
#include "ui/UIEvents.h"

namespace Kelo
{

const char* Console::ENGINE_INTERPRETER = "Engine";

namespace
{
const unsigned DEFAULT_ROWS = 16;
const Color WARNING_COLOR(1.0f, 0.82f, 0.4f);
const Color ERROR_COLOR(1.0f, 0.45f, 0.42f);
const Color DEBUG_COLOR(0.6f, 0.64f, 0.72f);
const Color ECHO_COLOR(0.55f, 0.78f, 1.0f);
/// Level of the console's own echo rows (not a log level).
const int ECHO_LEVEL = -1;
} // namespace

Console::Console(Context* context) : Object(context)
{
    // The built-in interpreter goes in first so that the list is never empty and interpreter_
    // names an entry of it; the button's cycling relies on both.
    interpreters_.push_back(ENGINE_INTERPRETER);
    interpreter_ = ENGINE_INTERPRETER;

    UI* ui = GetSubsystem<UI>();
    background_ = new BorderImage(context);
    background_->SetName("ConsoleBackground");
    background_->SetPriority(200);
    background_->SetClipChildren(true);
    background_->SetLayout(LM_VERTICAL, 4, IntRect(8, 6, 8, 6));
    background_->SetVisible(false);

    rowContainer_ = background_->CreateChild<UIElement>("ConsoleRows");
    rowContainer_->SetLayout(LM_VERTICAL);
    rowContainer_->SetClipChildren(true);

    commandLine_ = background_->CreateChild<UIElement>("ConsoleCommandLine");
    commandLine_->SetLayout(LM_HORIZONTAL, 6);
    interpreterButton_ = commandLine_->CreateChild<Button>("ConsoleInterpreter");
    interpreterText_ = interpreterButton_->CreateChild<Text>("ConsoleInterpreterText");
    interpreterText_->SetAlignment(HA_CENTER, VA_CENTER);
    interpreterText_->SetText(interpreter_);
    lineEdit_ = commandLine_->CreateChild<LineEdit>("ConsoleLineEdit");
    closeButton_ = commandLine_->CreateChild<Button>("ConsoleCloseButton");

    SetNumRows(DEFAULT_ROWS);
    if (ui)
    {
        ui->GetRoot()->AddChild(background_);
        SubscribeToEvent(ui->GetRoot(), E_RESIZED, &Console::HandleRootResized);
    }
    UpdateSize();

    SubscribeToEvent(E_LOGMESSAGE, &Console::HandleLogMessage);
    SubscribeToEvent(lineEdit_, E_TEXTFINISHED, &Console::HandleTextFinished);
    SubscribeToEvent(E_KEYDOWN, &Console::HandleKeyDown);
    SubscribeToEvent(closeButton_, E_RELEASED, [this](StringHash, VariantMap&) { SetVisible(false); });
    SubscribeToEvent(interpreterButton_, E_RELEASED,
                     [this](StringHash, VariantMap&)
                     {
                         // Clicking cycles through the interpreters.
                         for (size_t i = 0; i < interpreters_.size(); ++i)
                         {
                             // The search must stop at the first match, because
                             // SetCommandInterpreter changes interpreter_. With A, B and C and A
                             // selected, going on would match B, then C, and end on A again.
                             if (interpreters_[i] == interpreter_)
                             {
                                 SetCommandInterpreter(interpreters_[(i + 1) % interpreters_.size()]);
                                 break;
                             }
                         }
                     });
}

Console::~Console()
{
    if (background_)
        background_->Remove();
}

void Console::SetDefaultStyle(XMLFile* style)
{
    if (!style)
        return;
    // Kept on the background because SetNumRows reads it back to style rows created later.
    background_->SetDefaultStyle(style);
    background_->SetStyle("ConsoleBackground", style);
    for (const SharedPtr<Text>& row : rowTexts_)
        row->SetStyle("ConsoleText", style);
    // Read straight after the rows are restyled and before UpdateRows, which may tint the first
    // row for an error or warning; read later, that tint would become the ordinary colour.
    if (!rowTexts_.empty())
        rowColor_ = rowTexts_.front()->GetColor();
    interpreterButton_->SetStyle("ConsoleButton", style);
    interpreterText_->SetStyle("ConsoleButtonText", style);
    lineEdit_->SetStyle("ConsoleLineEdit", style);
    closeButton_->SetStyle("CloseButton", style);
    UpdateRows();
    UpdateSize();
}

XMLFile* Console::GetDefaultStyle() const
{
    return background_->GetDefaultStyle(false);
}

// Hiding clears the keyboard focus only when it lies on the panel or inside it, so focus held
// elsewhere in the UI is left alone.
void Console::SetVisible(bool enable)
{
    background_->SetVisible(enable);
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    if (enable)
    {
        UpdateSize();
        if (focusOnShow_)
            ui->SetFocusElement(lineEdit_);
    }
    else if (UIElement* focus = ui->GetFocusElement(); focus && (focus == background_ || focus->IsChildOf(background_)))
        ui->SetFocusElement(nullptr);
}

bool Console::IsVisible() const
{
    return background_->IsVisible();
}

// Adds or removes Text elements at the end until the count matches; zero is raised to one. The
// buffer limit grows along when needed but does not shrink back.
void Console::SetNumRows(unsigned rows)
{
    rows = Max(rows, 1u);
    XMLFile* style = background_->GetDefaultStyle(false);
    while (rowTexts_.size() < rows)
    {
        SharedPtr<Text> text(rowContainer_->CreateChild<Text>());
        if (style)
            text->SetStyle("ConsoleText", style);
        rowTexts_.push_back(text);
    }
    while (rowTexts_.size() > rows)
    {
        rowTexts_.back()->Remove();
        rowTexts_.pop_back();
    }
    numBufferedRows_ = Max(numBufferedRows_, rows);
    UpdateRows();
    UpdateSize();
}

void Console::SetNumBufferedRows(unsigned rows)
{
    numBufferedRows_ = Max(rows, GetNumRows());
    while (rows_.size() > numBufferedRows_)
        rows_.pop_front();
    UpdateRows();
}

// Index 0 is the oldest stored line. The reference points into rows_, so do not hold it across a
// new row, which may push that line out.
const std::string& Console::GetStoredRow(unsigned index) const
{
    static const std::string empty;
    return index < rows_.size() ? rows_[index].text : empty;
}

const std::string& Console::GetRowText(unsigned index) const
{
    static const std::string empty;
    return index < rowTexts_.size() ? rowTexts_[index]->GetText() : empty;
}

bool Console::SetCommandInterpreter(const std::string& name)
{
    for (const std::string& known : interpreters_)
    {
        if (known == name)
        {
            interpreter_ = name;
            interpreterText_->SetText(name);
            return true;
        }
    }
    return false;
}

// Empty names and repeats are ignored. A repeat would break the button's cycle, which goes by the
// first match: in A, B, A, C it would alternate between A and B and never reach C.
void Console::AddCommandInterpreter(const std::string& name)
{
    if (name.empty())
        return;
    for (const std::string& known : interpreters_)
    {
        if (known == name)
            return;
    }
    interpreters_.push_back(name);
}

void Console::HandleRootResized(StringHash, VariantMap&)
{
    UpdateSize();
}

void Console::UpdateSize()
{
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    UIElement* root = ui->GetRoot();
    background_->SetFixedWidth(root->GetWidth());
    // Rows that do not fit in the window are dropped from the top, so the newest lines and the
    // command line always stay on screen.
    const IntRect& border = background_->GetLayoutBorder();
    const int rowHeight = rowTexts_.empty() ? 0 : Max(rowTexts_.front()->GetRowHeight(), 1);
    const int fixed =
        border.top_ + border.bottom_ + background_->GetLayoutSpacing() + commandLine_->GetEffectiveMinSize().y_;
    const unsigned rows = GetNumRows();
    // With a root 200 high, 40 of it taken by borders, spacing and the command line, and rows 20
    // high, (200 - 40) / 20 = 8 rows fit; of 16 rows, 0 to 7 are hidden and 8 to 15 stay. The
    // clamp keeps one row even when the root is shorter than the fixed part.
    unsigned fit = rows;
    if (rowHeight > 0)
        fit = static_cast<unsigned>(Clamp((root->GetHeight() - fixed) / rowHeight, 1, static_cast<int>(rows)));
    for (unsigned i = 0; i < rows; ++i)
        rowTexts_[i]->SetVisible(i >= rows - fit);
    if (fit != fitRows_)
    {
        fitRows_ = fit;
        UpdateRows();
    }
    background_->SetHeight(0);
    background_->SetPosition(0, 0);
}

void Console::AddRow(const std::string& text, int level)
{
    rows_.push_back({text, level});
    while (rows_.size() > numBufferedRows_)
        rows_.pop_front();
}

void Console::UpdateRows()
{
    // Only the rows on screen (the last fitRows_ of them) show lines, filled from the top.
    const unsigned numRows = GetNumRows();
    const unsigned shown = Min(fitRows_, numRows);
    const unsigned firstRow = numRows - shown;
    const unsigned total = static_cast<unsigned>(rows_.size());
    // Stops scrolling once the oldest line is at the top; HandleKeyDown may overshoot and relies
    // on this. The comparison comes before the subtraction because the values are unsigned and
    // would wrap.
    scroll_ = Min(scroll_, total > shown ? total - shown : 0u);
    const unsigned end = total - scroll_;
    const unsigned start = end > shown ? end - shown : 0;
    for (unsigned i = 0; i < firstRow; ++i)
        rowTexts_[i]->SetText(std::string());
    for (unsigned i = 0; i < shown; ++i)
    {
        Text* text = rowTexts_[firstRow + i];
        const unsigned index = start + i;
        if (index < end)
        {
            const Row& row = rows_[index];
            text->SetText(row.text);
            // Colours follow the line's level; ordinary lines keep the style's colour.
            text->SetColor(rowColor_);
            if (row.level == LOG_ERROR)
                text->SetColor(ERROR_COLOR);
            else if (row.level == LOG_WARNING)
                text->SetColor(WARNING_COLOR);
            else if (row.level == LOG_DEBUG)
                text->SetColor(DEBUG_COLOR);
            else if (row.level == ECHO_LEVEL)
                text->SetColor(ECHO_COLOR);
        }
        else
            text->SetText(std::string());
    }
}

// Anything logged while a message is being turned into rows comes back here and is dropped, not
// queued; without the flag it could recurse without end.
void Console::HandleLogMessage(StringHash, VariantMap& eventData)
{
    if (inLogHandler_)
        return;
    inLogHandler_ = true;
    std::string message = eventData[LogMessage::P_MESSAGE].GetString();
    const int level = eventData[LogMessage::P_LEVEL].GetInt();
    // Raw writes carry their own line breaks; every line becomes a row.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    for (const std::string& line : Split(Replace(message, "\r", ""), '\n', true))
        AddRow(Replace(line, "\t", "    "), level);
    scroll_ = 0;
    UpdateRows();
    inLogHandler_ = false;
}

void Console::ExecuteLine(const std::string& line)
{
    if (line.empty())
        return;
    // Only an immediate repeat is skipped: entering a, a, b, a stores a, b, a.
    if (history_.empty() || history_.back() != line)
        history_.push_back(line);
    // One past the newest entry, so the first Up recalls the line just entered.
    historyPosition_ = static_cast<unsigned>(history_.size());
    AddRow("> " + line, ECHO_LEVEL);
    scroll_ = 0;
    UpdateRows();

    VariantMap& eventData = GetEventDataMap();
    eventData[ConsoleCommand::P_COMMAND] = line;
    eventData[ConsoleCommand::P_ID] = interpreter_;
    SendEvent(E_CONSOLECOMMAND, eventData);

    // The interpreter and the flag are tested after the event is sent, so a listener that changes
    // either one affects this same line.
    if (interpreter_ == ENGINE_INTERPRETER && executeCommands_)
        RunBuiltIn(line);
}

// Compares the trimmed, lower-case line, so surrounding spaces and capitals do not matter. Replies
// are written to the log and reach the rows through HandleLogMessage.
bool Console::RunBuiltIn(const std::string& line)
{
    const std::string command = ToLower(Trim(line));
    if (command == "help")
        KELO_LOGINFO("Console commands: help, clear, quit");
    else if (command == "clear")
    {
        // The echo of the command goes too, while the history stays. UpdateRows then brings
        // scroll_ back to 0, as nothing is left to scroll.
        rows_.clear();
        UpdateRows();
    }
    else if (command == "quit" || command == "exit")
        SendEvent(E_EXITREQUESTED);
    else
    {
        KELO_LOGINFO("Unknown command: " + Trim(line));
        return false;
    }
    return true;
}

void Console::HandleTextFinished(StringHash, VariantMap& eventData)
{
    const std::string line = eventData[TextFinished::P_TEXT].GetString();
    lineEdit_->SetText(std::string());
    ExecuteLine(line);
}

void Console::HandleKeyDown(StringHash, VariantMap& eventData)
{
    UI* ui = GetSubsystem<UI>();
    if (!IsVisible() || !ui || ui->GetFocusElement() != lineEdit_)
        return;
    const int key = eventData[KeyDown::P_KEY].GetInt();
    const unsigned page = Max(GetNumRows() / 2, 1u);
    switch (key)
    {
    case KEY_UP:
        if (historyPosition_ > 0)
        {
            --historyPosition_;
            lineEdit_->SetText(history_[historyPosition_]);
        }
        break;
    case KEY_DOWN:
        if (historyPosition_ < history_.size())
        {
            ++historyPosition_;
            lineEdit_->SetText(historyPosition_ < history_.size() ? history_[historyPosition_] : std::string());
        }
        break;
    case KEY_PAGEUP:
        scroll_ += page;
        UpdateRows();
        break;
    case KEY_PAGEDOWN:
        // Stops at 0 instead of subtracting below it: from 5 with a page of 8, the unsigned
        // subtraction would wrap to a huge value.
        scroll_ = scroll_ > page ? scroll_ - page : 0;
        UpdateRows();
        break;
    default:
        break;
    }
}

} // namespace Kelo
