/*
 * Asks the user through modal Qt dialogs and translates the answers into the platform's codes.
 * Each call builds its dialog over the active window, blocks until it closes and returns a result;
 * the colour, save and calendar dialogs return an empty optional on cancel. The two message box
 * methods note each button with its code as they add it, then look up the clicked button in that
 * list. Button and caption texts are converted from UTF-8.
 */
#include "platform/vcl/QtDialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FileFolders.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/SpanishUi.h"

namespace vcl {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Null when no window of the application is active; the dialog then simply has no parent.
QWidget* ActiveParent() { return QApplication::activeWindow(); }

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return QMessageBox::Warning;
        case mtError: return QMessageBox::Critical;
        case mtInformation: return QMessageBox::Information;
        case mtConfirmation: return QMessageBox::Question;
        case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

// The role decides where the style places a button and which one Escape presses: Qt looks for a
// single button with RejectRole, then for a single one with NoRole.
QMessageBox::ButtonRole RoleOf(TMsgDlgBtn b) {
    switch (b) {
        case mbYes:
        case mbOK:
        case mbYesToAll:
        case mbAll: return QMessageBox::AcceptRole;
        case mbNo:
        case mbNoToAll: return QMessageBox::NoRole;
        case mbCancel:
        case mbClose: return QMessageBox::RejectRole;
        case mbHelp: return QMessageBox::HelpRole;
        default: return QMessageBox::ActionRole;
    }
}

// Only the calendar day is kept; the time of day in dt is dropped.
QDate ToQDate(rtl::TDateTime dt) {
    uint16_t y, m, d;
    rtl::DecodeDate(dt, y, m, d);
    return QDate(y, m, d);
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, Q(Application().Title), Q(text), QMessageBox::Ok, ActiveParent());
    // Measures the title as it is now, so it has to follow the constructor that sets the title and
    // precede exec.
    FitToTitle(box);
    box.exec();
}

TModalResult QtDialogs::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                   int /*helpContext*/) {
    QMessageBox box(IconOf(type), Q(MsgDlgTypeCaption(type)), Q(text), QMessageBox::NoButton, ActiveParent());
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> made;
    // Walks the enumeration from mbYes to mbClose, so buttons are added in the enumeration's
    // order, whatever the caller's set looks like. A button value outside that span would not be
    // shown.
    for (int b = mbYes; b <= mbClose; ++b) {
        auto btn = static_cast<TMsgDlgBtn>(b);
        if (!HasBtn(buttons, btn)) continue;
        QPushButton* pb = box.addButton(Q(MsgDlgBtnCaption(btn)), RoleOf(btn));
        made.emplace_back(pb, btn);
    }
    // An empty set still needs a button. Qt would add an OK of its own, but that one would be
    // missing from the list and its click would not be recognised below.
    if (made.empty()) made.emplace_back(box.addButton(Q(MsgDlgBtnCaption(mbOK)), QMessageBox::AcceptRole), mbOK);
    FitToTitle(box);
    box.exec();
    // The return value of exec is no use for custom buttons, so the clicked button is compared by
    // pointer with those recorded.
    for (auto& [pb, btn] : made)
        if (box.clickedButton() == pb) return ModalResultOf(btn);
    // Reached when the box closed without a recorded button being clicked: this counts as Cancel
    // if Cancel was offered, otherwise as no answer.
    return HasBtn(buttons, mbCancel) ? mrCancel : mrNone;
}

int QtDialogs::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & MB_ICONMASK) {
        case MB_ICONSTOP: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONWARNING: icon = QMessageBox::Warning; break;
        case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
        default: break;
    }
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::NoButton, ActiveParent());
    std::vector<std::pair<QAbstractButton*, int>> made;
    // Adds a button and records its id in one step. The order of the calls matters, because the
    // default button is chosen by position in the list. The labels go through fromUtf8 for the
    // accent in "Sí".
    auto add = [&](const char* label, QMessageBox::ButtonRole role, int id) {
        made.emplace_back(box.addButton(QString::fromUtf8(label), role), id);
    };
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL: add("Aceptar", QMessageBox::AcceptRole, IDOK); add("Cancelar", QMessageBox::RejectRole, IDCANCEL); break;
        // Abort is the only button with RejectRole here, which makes it the one Escape presses.
        case MB_ABORTRETRYIGNORE:
            add("&Abortar", QMessageBox::RejectRole, IDABORT);
            add("&Reintentar", QMessageBox::AcceptRole, IDRETRY);
            add("&Ignorar", QMessageBox::ActionRole, IDIGNORE);
            break;
        case MB_YESNOCANCEL:
            add("&Sí", QMessageBox::YesRole, IDYES);
            add("&No", QMessageBox::NoRole, IDNO);
            add("Cancelar", QMessageBox::RejectRole, IDCANCEL);
            break;
        // With no RejectRole button, Escape falls to the single NoRole button and answers IDNO.
        case MB_YESNO: add("&Sí", QMessageBox::YesRole, IDYES); add("&No", QMessageBox::NoRole, IDNO); break;
        case MB_RETRYCANCEL: add("&Reintentar", QMessageBox::AcceptRole, IDRETRY); add("Cancelar", QMessageBox::RejectRole, IDCANCEL); break;
        // Takes plain MB_OK and also any type value not listed above, so the box has at least one
        // button.
        default: add("Aceptar", QMessageBox::AcceptRole, IDOK); break;
    }
    // The shift turns the flag field into a zero-based index: 0x100 gives 1, the second button
    // added. An index beyond the buttons made is ignored and Qt chooses the default.
    size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < made.size()) box.setDefaultButton(static_cast<QPushButton*>(made[def].first));
    FitToTitle(box);
    box.exec();
    for (auto& [b, id] : made)
        if (box.clickedButton() == b) return id;
    return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

// The result is a plain RGB value even when the user accepts a system colour unchanged: clInfoBk
// comes back as RGB(255, 255, 225).
std::optional<TColor> QtDialogs::ColorDialog(TColor initial) {
    QColor c = QColorDialog::getColor(ToQColor(initial), ActiveParent());
    // An invalid colour is how Qt reports that the user cancelled.
    if (!c.isValid()) return std::nullopt;
    return FromQColor(c);
}

std::optional<std::string> QtDialogs::SaveDialog(const TSaveDialogOptions& options) {
    QFileDialog dlg(ActiveParent(), Q(options.Title),
                    options.InitialDir.empty() ? FileDialogFolder() : Q(options.InitialDir));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const auto& f : ParseFilter(options.Filter)) {
        QString mask = Q(f.Mask);
        // Qt separates the patterns of a filter with spaces instead of semicolons: "*.bmp;*.jpg"
        // becomes "*.bmp *.jpg" inside the parentheses.
        mask.replace(';', ' ');
        filters << Q(f.Description) + " (" + mask + ")";
    }
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    // Set inside the dialog too, so that Qt's question about overwriting is asked for the name
    // with its extension.
    if (!options.DefaultExt.empty()) dlg.setDefaultSuffix(Q(options.DefaultExt));
    if (!options.FileName.empty()) dlg.selectFile(Q(options.FileName));
    // The check for an empty list protects the call to first() below.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dlg.selectedFiles().first();
    // Only an accepted choice is remembered; cancelling leaves the remembered folder as it was.
    RememberFileDialogFolder(chosen);
    return ApplyDefaultExt(chosen.toStdString(), options.DefaultExt);
}

std::optional<rtl::TDateTime> QtDialogs::CalendarDialog(const std::string& caption,
                                                         std::optional<rtl::TDateTime> initial) {
    // The dialog lives on the stack and owns the layout, calendar and buttons made below, so they
    // are destroyed with it on every return.
    QDialog dlg(ActiveParent());
    dlg.setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(&dlg);
    auto* cal = new QCalendarWidget(&dlg);
    cal->setObjectName(QStringLiteral("Calendario"));
    cal->setGridVisible(true);
    // Spanish month and day names; weeks start on Monday, as the suite's
    // calendars do in every Spanish-speaking country.
    cal->setLocale(SpanishLocale());
    cal->setFirstDayOfWeek(Qt::Monday);
    // Without an initial date the calendar keeps its own starting selection, today.
    if (initial) cal->setSelectedDate(ToQDate(*initial));
    layout->addWidget(cal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    // Set by hand, so these labels are Spanish even when Qt's Spanish catalogue was not found.
    buttons->button(QDialogButtonBox::Ok)->setText("Aceptar");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Double-clicking a day, or pressing Enter on it, accepts the dialog just as the Aceptar
    // button does.
    QObject::connect(cal, &QCalendarWidget::activated, &dlg, &QDialog::accept);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    QDate d = cal->selectedDate();
    // Built from year, month and day alone, so a time of day in the initial value is not carried
    // over.
    return rtl::EncodeDate(static_cast<uint16_t>(d.year()), static_cast<uint16_t>(d.month()),
                           static_cast<uint16_t>(d.day()));
}

// The form runs its own modal loop and stays the caller's; nothing is created or destroyed here.
TModalResult QtDialogs::RunModalForm(TForm& form) { return form.ExecModalLoop(); }

}  // namespace vcl
