#pragma once
// The screen: the application's cursor. Cursor numbers are the platform's:
// 0 the default, negative numbers the built-in shapes (crHourGlass -11...),
// positive numbers cursors the program adds to Cursors (the help cursor 5).
#include <map>

#include <QCursor>

namespace vcl {

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21;

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    // Shows the cursor over the whole application; crDefault gives every
    // control its own cursor back. A number with no cursor of its own shows
    // the default arrow.
    void SetCursor(TCursor cursor);
    // Cursors the program added, by number.
    void SetCursorShape(TCursor number, const QCursor& cursor) { cursors_[number] = cursor; }
    bool HasCursorShape(TCursor number) const { return cursors_.count(number) != 0; }
    QCursor CursorShape(TCursor number) const;

private:
    TCursor cursor_ = crDefault;
    bool overridden_ = false;
    std::map<TCursor, QCursor> cursors_;
};

TScreen& Screen();

// A cursor from the Qt resources under ":/cursors" by name, without regard
// to case; its hot spot is read from the image's text "HotSpot" ("x,y").
// Null when there is none.
bool LoadCursorResource(const std::string& name, QCursor& out);

}  // namespace vcl
