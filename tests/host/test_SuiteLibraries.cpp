// The suite's two libraries beside the module, opened by path as the module
// opens them: the launch marker of libVOpParams.so, the error display of
// libVOpError.so (through its log), and what each exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "HostTestSupport.h"
#include "host/include/VOpError.h"
#include "host/include/VOpParams.h"
#include "platform/rtl/Exceptions.h"

namespace {

using hosttest::BinPath;

// Loads the built libraries with dlopen and calls them through the pointers dlsym returns. One
// fixture covers the launch marker, the other the error display, first through a log file named by
// an environment variable and then as a Qt box on screen; the last test compares the exported
// symbols with fixed lists. Both fixtures open their library in SetUp and close it in TearDown,
// and the marker is emptied at both ends because it belongs to the process, not to a test. Open
// records a failed load as a test failure but still returns null, so the fixtures assert on the
// result before using it.
void* Open(const std::string& file) {
    void* lib = ::dlopen(BinPath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << file << ": " << dlerror();
    return lib;
}

class LaunchMarker : public testing::Test {
protected:
    void SetUp() override {
        lib_ = Open("libVOpParams.so");
        ASSERT_NE(lib_, nullptr);
        get_ = reinterpret_cast<host::GetParamsProc>(::dlsym(lib_, "GetParams"));
        set_ = reinterpret_cast<host::SetParamsProc>(::dlsym(lib_, "SetParams"));
        ASSERT_NE(get_, nullptr);
        ASSERT_NE(set_, nullptr);
        set_(nullptr);
    }
    // GoogleTest calls this even after an ASSERT in SetUp has failed, hence the null checks. The
    // marker is emptied before dlclose, since `set_` may point to unmapped code afterwards.
    void TearDown() override {
        if (set_) set_(nullptr);
        if (lib_) ::dlclose(lib_);
    }
    // Goes through the result variable as a caller would: the library writes the string pointer
    // into `result`, which then owns the text.
    std::string Get() {
        host::WideString result;
        get_(result.Out());
        return result.ToUtf8();
    }
    void* lib_ = nullptr;
    host::GetParamsProc get_ = nullptr;
    host::SetParamsProc set_ = nullptr;
};

TEST_F(LaunchMarker, KeepsACopyOfWhatWasSetUntilEmptied) {
    EXPECT_EQ(Get(), "");
    {
        // The emoji lies outside the 16-bit range and takes two UTF-16 units, so this marker is 10
        // units long for its 9 characters. A copy that lost half of the pair would not compare
        // equal.
        host::WideString marker = host::WideString::FromUtf8("menú 42 😀");
        set_(marker.Get());
    }  // the caller's string is gone; the library kept its own copy
    EXPECT_EQ(Get(), "menú 42 😀");
    EXPECT_EQ(Get(), "menú 42 😀") << "reading does not consume";

    // An empty string and a null pointer are two ways to clear the marker, and both must read back
    // as "".
    host::WideString empty = host::WideString::FromUtf8("");
    set_(empty.Get());
    EXPECT_EQ(Get(), "");
    // The temporary lives until the end of the full expression, so its pointer stays valid during
    // the call.
    set_(host::WideString::FromUtf8("again").Get());
    set_(nullptr);
    EXPECT_EQ(Get(), "");
}

TEST_F(LaunchMarker, GetParamsReplacesTheResultVariable) {
    set_(host::WideString::FromUtf8("M").Get());
    // Starts with a real string because GetParams has to replace what the variable holds, not
    // merely fill an empty one.
    ZfBSTR result = ZfSysAllocString(u"stale content");
    get_(&result);
    EXPECT_EQ(host::View(result), u"M");
    set_(nullptr);
    // This also releases the "M" from the first call; `result` ends up null, so nothing is left to
    // free.
    get_(&result);
    EXPECT_EQ(result, nullptr) << "an empty marker is the empty (null) text";
    get_(nullptr);  // no result variable: nothing to do, no crash
}

TEST_F(LaunchMarker, OneMarkerPerProcessWhoeverOpensTheLibrary) {
    set_(host::WideString::FromUtf8("shared").Get());
    // Opening a library that is already loaded yields the same copy with one more reference, so
    // both pointers work on the same marker. The dlclose at the end drops only that extra
    // reference.
    void* again = Open("libVOpParams.so");
    auto get2 = reinterpret_cast<host::GetParamsProc>(::dlsym(again, "GetParams"));
    host::WideString seen;
    get2(seen.Out());
    EXPECT_EQ(seen.ToUtf8(), "shared");
    ::dlclose(again);
}

// SetUp points the display at a log file, so the tests get no box unless they unset the variable
// themselves.
class ErrorDisplay : public testing::Test {
protected:
    void SetUp() override {
        lib_ = Open("libVOpError.so");
        ASSERT_NE(lib_, nullptr);
        show_ = reinterpret_cast<host::PGnMostrarErrorProc>(::dlsym(lib_, "PGnMostrarError"));
        ASSERT_NE(show_, nullptr);
        log_ = dir_.File("errors.log");
        ::setenv(host::kErrorLogVariable, log_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(host::kErrorLogVariable);
        if (lib_) ::dlclose(lib_);
    }
    // The two wide strings are named locals so that their pointers outlive the call. `e` may be
    // null, for an error without an exception.
    void Show(uint32_t handle, const std::string& title, const std::string& kind, const std::exception* e) {
        host::WideString t = host::WideString::FromUtf8(title);
        host::WideString k = host::WideString::FromUtf8(kind);
        show_(handle, t.Get(), k.Get(), 0, e);
    }
    hosttest::TempDir dir_;
    std::string log_;
    void* lib_ = nullptr;
    host::PGnMostrarErrorProc show_ = nullptr;
};

TEST_F(ErrorDisplay, WritesOneLinePerErrorWithKindHandleTitleAndText) {
    const rtl::EDatabaseError database("no such table: nm_autol");
    const rtl::EConvertError conversion("'12x' is not a valid integer value");
    // Tabs separate the fields and a newline ends the record, so both must be escaped inside the
    // text, and the backslash as well to keep the escapes unambiguous.
    const std::runtime_error other("línea 1\nlínea 2\tcon tabulador \\ fin");
    struct Case {
        uint32_t handle;
        const char* kind;
        const std::exception* error;
        const char* line;
    } cases[] = {
        {77, "D", &database, "D\t77\tReporte de Transferencias\tno such table: nm_autol"},
        {77, "C", &conversion, "C\t77\tReporte de Transferencias\t'12x' is not a valid integer value"},
        {0, "X", &other, "X\t0\tReporte de Transferencias\tlínea 1\\nlínea 2\\tcon tabulador \\\\ fin"},
        {5, "G", nullptr, "G\t5\tReporte de Transferencias\tError sin descripción"},
    };
    // All four calls write to the same file, so this also shows that a new error is appended to
    // the earlier ones.
    for (const Case& c : cases) Show(c.handle, "Reporte de Transferencias", c.kind, c.error);

    const auto lines = hosttest::Lines(hosttest::ReadFile(log_));
    // Fatal on purpose, as the loop below uses the same index for `cases`.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

TEST_F(ErrorDisplay, NullTextsAreEmptyFields) {
    // Kind and title become empty but keep their tabs, so the line still has four fields and the
    // handle stays second.
    show_(0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(hosttest::ReadFile(log_), "\t0\t\tError sin descripción\n");
}

TEST_F(ErrorDisplay, AnUnwritableLogFallsBackToStderr) {
    ::setenv(host::kErrorLogVariable, dir_.Path().c_str(), 1);  // a folder: cannot be opened for writing
    const rtl::EConvertError e("bad number");
    // Capturing must begin before the call and be ended after it, or the text would go to the real
    // stderr.
    testing::internal::CaptureStderr();
    Show(3, "Forma", "C", &e);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("C\t3\tForma\tbad number\n"), std::string::npos) << err;
}

// On screen: the box speaks Spanish (its own buttons too), names the error's
// kind, gives the class only by the suite's name, and is wide enough for its
// title.
TEST_F(ErrorDisplay, TheBoxOnScreenIsSpanishAndNamesTheErrorAsTheSuiteDoes) {
    ::unsetenv(host::kErrorLogVariable);
    // Qt widgets need an application object, so this has to come before the box is shown.
    hosttest::App();
    const rtl::EConvertError conversion("'12x' is not a valid integer value");
    const std::runtime_error other("fallo");
    struct Case {
        // A runtime_error has no class name of the suite's own, so its box must show no details at
        // all.
        const std::exception* error;
        const char* kind;
        const char* details;  // "" for none
    } cases[] = {{&conversion, "C", "Clase de error: EConvertError"}, {&other, "X", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QString informative, details, buttons, title;
        int width = 0, titleWidth = 0;
        // Show does not return while the modal box is open. The check is therefore queued
        // beforehand and runs inside the box's own event loop, copies what it needs into the
        // locals and closes the box, which lets Show return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            informative = box->informativeText();
            details = box->detailedText();
            for (QAbstractButton* b : box->buttons()) buttons += b->text() + "|";
            title = box->windowTitle();
            width = box->width();
            // Measured in bold, the wider form, so a title bar that uses bold type is allowed for.
            QFont bold = box->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(title);
            box->done(0);
        });
        Show(0, "Reporte de Transferencias", c.kind, c.error);
        EXPECT_EQ(title.toStdString(), "Reporte de Transferencias");
        EXPECT_NE(informative.toStdString().find(std::string("Tipo de error: ") + c.kind), std::string::npos)
            << informative.toStdString();
        EXPECT_EQ(details.toStdString(), c.details);
        EXPECT_EQ(details.contains("rtl::") || details.contains("std::"), false);
        // The 100 pixels leave room for what else the title bar holds: a title 180 pixels wide
        // needs a box of at least 281.
        EXPECT_GT(width, titleWidth + 100) << "the title would be cut";
        // Qt's own buttons in Spanish: the details button when there are details.
        EXPECT_TRUE(buttons.contains("Aceptar")) << buttons.toStdString();
        // Looks at the first character, which is the terminator when no details are expected.
        if (*c.details) {
            EXPECT_TRUE(buttons.contains("detalles")) << buttons.toStdString();
        }
        EXPECT_FALSE(buttons.contains("Details")) << buttons.toStdString();
    }
}

// Asks nm for the symbols a library defines and offers to others, leaving out those it only
// imports. Lines without all three fields are skipped.
std::set<std::string> DefinedDynamicSymbols(const std::string& file) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only " + BinPath(file) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // "<address> <type> <name>"
        std::istringstream in(line);
        std::string address, type, name;
        if (in >> address >> type >> name) names.insert(name);
    }
    // pclose returns the status of nm, so a missing tool or library fails here and not just
    // through a puzzling difference between the sets.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return names;
}

TEST(SuiteLibraryExports, EachExportsExactlyItsFunctions) {
    const struct {
        const char* file;
        std::set<std::string> symbols;
    } libraries[] = {
        {"libVOpParams.so", {"GetParams", "SetParams"}},
        {"libVOpError.so", {"PGnMostrarError"}},
        {"libzfstring.so",
         {"ZfSysAllocString", "ZfSysAllocStringLen", "ZfSysAllocStringUtf8", "ZfSysReAllocString", "ZfSysFreeString",
          "ZfSysStringLen", "ZfSysStringByteLen", "ZfUStrNew", "ZfUStrFromUtf8", "ZfUStrAddRef", "ZfUStrRelease",
          "ZfUStrLength", "ZfUStrRefCount"}},
    };
    // Comparing whole sets catches both a missing function and an internal symbol that has become
    // visible.
    for (const auto& lib : libraries) EXPECT_EQ(DefinedDynamicSymbols(lib.file), lib.symbols) << lib.file;
}

}  // namespace
