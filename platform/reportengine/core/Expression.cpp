/*
 * Parses template expressions into a tree once and evaluates that tree as often as needed against
 * a context that supplies fields, names and number settings. SplitText cuts a text into literals
 * and bracketed parts and hands each bracketed part to Expression::Parse, where Parser builds the
 * nodes. Evaluate then walks them through Eval and Call, which recurse into each other. The tree
 * is not changed after parsing, so copies of an Expression share it. Faults in syntax and
 * evaluation are raised as EReportError with the expression's text in front.
 */
#include "Expression.h"

#include <cctype>
#include <cmath>

#include "ReportError.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace reportengine {

enum class NodeKind { Constant, Field, Name, Unary, Binary, Call };

// One node of the tree; Kind decides which members count. DS."QTY" is a Field with A = DS and B =
// QTY, while 2 + 3 is a Binary with A = "+" and two constants in Args.
struct ExprNode {
    NodeKind Kind = NodeKind::Constant;
    rtl::Variant Value;   // constant
    std::string A, B;     // field: dataset, field; name; call: function; unary/binary: operator
    std::vector<std::shared_ptr<const ExprNode>> Args;
};

namespace {

using NodePtr = std::shared_ptr<const ExprNode>;

// '#' belongs to names so that PAGE# is read as one word, and bytes from 0x80 up are accepted so
// that names in UTF-8 letters stay whole.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Recursive descent with one method per precedence level, from Or (loosest) through And, Not,
// Compare, Add, Mul and Unary to Primary (tightest). Each level reads its operands from the next
// tighter one, so 1 + 2 * 3 becomes 1 + (2 * 3). The text is held by reference and must outlive
// the parser.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    NodePtr ParseAll() {
        NodePtr n = Or();
        Skip();
        // Or stops at the first thing it cannot use, so leftovers such as the second 2 in "1 2"
        // are caught only here.
        if (p_ < s_.size()) Fail("unexpected \"" + s_.substr(p_) + "\"");
        return n;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw EReportError("Expression [" + s_ + "]: " + what);
    }
    void Skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    bool Peek(const char* tok) {
        Skip();
        // Skip never moves past the end, so p_ is at most the length and compare is valid; at the
        // end it simply finds no match.
        return s_.compare(p_, std::char_traits<char>::length(tok), tok) == 0;
    }
    bool Accept(const char* tok) {
        if (!Peek(tok)) return false;
        p_ += std::char_traits<char>::length(tok);
        return true;
    }
    // A word operator (and, or, not, div, mod), matched without regard to case.
    bool AcceptWord(const char* word) {
        Skip();
        size_t n = std::char_traits<char>::length(word);
        if (p_ + n > s_.size()) return false;
        if (Lower(s_.substr(p_, n)) != word) return false;
        // The word must end here, otherwise a name such as "order" would be read as "or" followed
        // by "der".
        if (p_ + n < s_.size() && IsNameChar(s_[p_ + n])) return false;
        p_ += n;
        return true;
    }

    static NodePtr Binary(const std::string& op, NodePtr l, NodePtr r) {
        auto n = std::make_shared<ExprNode>();
        n->Kind = NodeKind::Binary;
        n->A = op;
        n->Args = {std::move(l), std::move(r)};
        return n;
    }

    // Looping with the result so far as the left operand makes operators of one level group from
    // the left; And, Add and Mul do the same, so 10 - 3 - 2 is 5.
    NodePtr Or() {
        NodePtr l = And();
        while (AcceptWord("or")) l = Binary("or", l, And());
        return l;
    }
    NodePtr And() {
        NodePtr l = Not();
        while (AcceptWord("and")) l = Binary("and", l, Not());
        return l;
    }
    NodePtr Not() {
        // Not sits above Compare, so "not a = b" negates the whole comparison; the recursion lets
        // "not not a" through.
        if (AcceptWord("not")) {
            auto n = std::make_shared<ExprNode>();
            n->Kind = NodeKind::Unary;
            n->A = "not";
            n->Args = {Not()};
            return n;
        }
        return Compare();
    }
    NodePtr Compare() {
        NodePtr l = Add();
        // Two-character operators come first, as "<" would otherwise match the start of "<=" and
        // leave the "=" behind. A comparison does not chain: in a < b < c the second "<" is left
        // over and ParseAll rejects it.
        static const char* ops[] = {"<=", ">=", "<>", "=", "<", ">"};
        for (const char* op : ops)
            if (Accept(op)) return Binary(op, l, Add());
        return l;
    }
    NodePtr Add() {
        NodePtr l = Mul();
        for (;;) {
            if (Accept("+")) l = Binary("+", l, Mul());
            else if (Accept("-")) l = Binary("-", l, Mul());
            else return l;
        }
    }
    NodePtr Mul() {
        NodePtr l = Unary();
        for (;;) {
            if (Accept("*")) l = Binary("*", l, Unary());
            else if (Accept("/")) l = Binary("/", l, Unary());
            else if (AcceptWord("div")) l = Binary("div", l, Unary());
            else if (AcceptWord("mod")) l = Binary("mod", l, Unary());
            else return l;
        }
    }
    NodePtr Unary() {
        // The sign applies to its operand before any multiplication, so -2 * 3 is (-2) * 3.
        if (Accept("-")) {
            auto n = std::make_shared<ExprNode>();
            n->Kind = NodeKind::Unary;
            n->A = "-";
            n->Args = {Unary()};
            return n;
        }
        if (Accept("+")) return Unary();
        return Primary();
    }

    std::string Quoted(char q) {
        // p_ stands on the opening quote; a doubled quote stands for itself.
        std::string out;
        ++p_;
        for (;;) {
            if (p_ >= s_.size()) Fail("unclosed quote");
            // 'it''s' yields it's: two quotes in a row add one and go on, a single one ends the
            // text.
            if (s_[p_] == q) {
                if (p_ + 1 < s_.size() && s_[p_ + 1] == q) {
                    out += q;
                    p_ += 2;
                    continue;
                }
                ++p_;
                return out;
            }
            out += s_[p_++];
        }
    }

    NodePtr Primary() {
        Skip();
        if (p_ >= s_.size()) Fail("an operand is missing");
        auto n = std::make_shared<ExprNode>();
        char c = s_[p_];
        if (c == '(') {
            ++p_;
            NodePtr inner = Or();
            if (!Accept(")")) Fail("\")\" expected");
            return inner;
        }
        if (c == '\'') {
            n->Value = rtl::Variant(Quoted('\''));
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = p_;
            bool real = false;
            while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
            // The point is taken only when a digit follows, so 12.5 is real, while in "12." the
            // point stays unread. No sign is read here because Unary has already taken it.
            if (p_ < s_.size() && s_[p_] == '.' && p_ + 1 < s_.size() &&
                std::isdigit(static_cast<unsigned char>(s_[p_ + 1]))) {
                real = true;
                ++p_;
                while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
            }
            std::string num = s_.substr(start, p_ - start);
            if (real) n->Value = rtl::Variant(std::stod(num));
            else n->Value = rtl::Variant(static_cast<int64_t>(std::stoll(num)));
            return n;
        }
        // Names are tried after numbers, so an unquoted name cannot begin with a digit; double
        // quotes allow any characters in it.
        if (IsNameChar(c) || c == '"') {
            std::string name;
            if (c == '"') name = Quoted('"');
            else {
                size_t start = p_;
                while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
                name = s_.substr(start, p_ - start);
            }
            Skip();
            // A field needs the quote right after the point. This test comes before those for
            // calls and plain names because all three start with a name.
            if (p_ < s_.size() && s_[p_] == '.' && p_ + 1 < s_.size() && s_[p_ + 1] == '"') {
                ++p_;
                n->Kind = NodeKind::Field;
                n->A = name;
                n->B = Quoted('"');
                return n;
            }
            if (p_ < s_.size() && s_[p_] == '(') {
                ++p_;
                n->Kind = NodeKind::Call;
                // Function names are lowered here once, so Call can compare with lowercase
                // literals and IIF equals iif.
                n->A = Lower(name);
                // An empty list "()" is accepted at this stage; whether the number of arguments
                // fits is checked by Call during evaluation.
                if (!Accept(")")) {
                    do n->Args.push_back(Or());
                    while (Accept(","));
                    if (!Accept(")")) Fail("\")\" expected after the arguments of " + name);
                }
                return n;
            }
            std::string lower = Lower(name);
            if (lower == "true" || lower == "false") {
                n->Value = rtl::Variant(lower == "true");
                return n;
            }
            n->Kind = NodeKind::Name;
            n->A = name;
            return n;
        }
        Fail(std::string("unexpected \"") + c + "\"");
    }

    const std::string& s_;
    size_t p_ = 0;
};

bool IsNumber(const rtl::Variant& v) {
    return v.IsNumeric() || (v.Type() & rtl::varTypeMask) == rtl::varDate;
}

// Reads a value as a number for arithmetic: null and empty give 0, and a text must parse in the
// context's settings or an error is raised.
double Num(const rtl::Variant& v, const IExpressionContext& ctx) {
    if (v.IsNull() || v.IsEmpty()) return 0.0;  // a missing amount counts as nothing
    if (IsNumber(v) || (v.Type() & rtl::varTypeMask) == rtl::varBoolean) return v.AsDouble();
    double d = 0;
    if (rtl::TryStrToFloat(v.AsString(), d, ctx.Settings())) return d;
    throw EReportError("'" + v.AsString() + "' is not a number");
}

rtl::Variant NumberResult(double d, bool integral) {
    // Whole operands keep a whole result. Below 9.0e15 a double holds whole numbers exactly, so
    // the cast loses nothing; larger results stay real.
    if (integral && std::abs(d) < 9.0e15) return rtl::Variant(static_cast<int64_t>(d));
    return rtl::Variant(d);
}

int CompareValues(const rtl::Variant& a, const rtl::Variant& b, const IExpressionContext& ctx) {
    bool an = IsNumber(a), bn = IsNumber(b);
    // One numeric side is enough to compare as numbers: 9 against the text '10' gives 9 < 10, and
    // a text that is no number raises an error. Without a numeric side, both are compared as
    // texts.
    if (an || bn) {
        double x = Num(a, ctx), y = Num(b, ctx);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return rtl::CompareStr(a.AsString(), b.AsString());
}

rtl::Variant Eval(const ExprNode& n, IExpressionContext& ctx);

rtl::Variant Call(const ExprNode& n, IExpressionContext& ctx) {
    // Arguments are evaluated on demand, not up front. Thus IIF(x = 0, 0, 10 / x) never reaches
    // the division when x is 0.
    auto arg = [&](size_t i) { return Eval(*n.Args[i], ctx); };
    auto need = [&](size_t count) {
        if (n.Args.size() != count)
            throw EReportError(n.A + " takes " + std::to_string(count) + " arguments");
    };
    const std::string& f = n.A;
    if (f == "iif") {
        need(3);
        rtl::Variant c = arg(0);
        // A condition that is not a boolean holds when its number is not 0, so a null counts as
        // false.
        bool cond = (c.Type() & rtl::varTypeMask) == rtl::varBoolean ? c.AsBoolean() : Num(c, ctx) != 0;
        return cond ? arg(1) : arg(2);
    }
    if (f == "formatfloat") {
        need(2);
        return rtl::Variant(rtl::FormatFloat(arg(0).AsString(), Num(arg(1), ctx), ctx.Settings()));
    }
    if (f == "formatdatetime") {
        need(2);
        return rtl::Variant(rtl::FormatDateTime(arg(0).AsString(), arg(1).AsDateTime(), ctx.Settings()));
    }
    if (f == "uppercase") {
        need(1);
        return rtl::Variant(rtl::AnsiUpperCase(arg(0).AsString()));
    }
    if (f == "lowercase") {
        need(1);
        return rtl::Variant(rtl::AnsiLowerCase(arg(0).AsString()));
    }
    if (f == "trim") {
        need(1);
        return rtl::Variant(rtl::Trim(arg(0).AsString()));
    }
    if (f == "abs") {
        need(1);
        rtl::Variant v = arg(0);
        return NumberResult(std::abs(Num(v, ctx)), v.IsOrdinal());
    }
    if (f == "round") {
        need(1);
        double d = Num(arg(0), ctx);
        // Halves go away from zero: 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
        return rtl::Variant(static_cast<int64_t>(d < 0 ? std::ceil(d - 0.5) : std::floor(d + 0.5)));
    }
    throw EReportError("unknown function " + f);
}

rtl::Variant Eval(const ExprNode& n, IExpressionContext& ctx) {
    switch (n.Kind) {
    case NodeKind::Constant: return n.Value;
    case NodeKind::Field: return ctx.FieldValue(n.A, n.B);
    case NodeKind::Name: return ctx.NameValue(n.A);
    case NodeKind::Call: return Call(n, ctx);
    case NodeKind::Unary: {
        rtl::Variant v = Eval(*n.Args[0], ctx);
        if (n.A == "not") return rtl::Variant(!v.AsBoolean());
        return NumberResult(-Num(v, ctx), v.IsOrdinal());
    }
    case NodeKind::Binary: break;
    }
    const std::string& op = n.A;
    // The right operand of "and" and "or" is evaluated only when the left one leaves the result
    // open, so an error in it may not show.
    if (op == "and") return rtl::Variant(Eval(*n.Args[0], ctx).AsBoolean() && Eval(*n.Args[1], ctx).AsBoolean());
    if (op == "or") return rtl::Variant(Eval(*n.Args[0], ctx).AsBoolean() || Eval(*n.Args[1], ctx).AsBoolean());
    rtl::Variant a = Eval(*n.Args[0], ctx);
    rtl::Variant b = Eval(*n.Args[1], ctx);
    // With no number on either side, a text joins with another text or a null: '1' + '2' is "12",
    // not 3.
    if (op == "+" && (a.IsText() || b.IsText()) && !(IsNumber(a) || IsNumber(b))) {
        return rtl::Variant(a.AsString() + b.AsString());
    }
    if (op == "+" && (a.IsText() != b.IsText())) {
        // A number and a text join as texts, as a label and its value do.
        return rtl::Variant(a.AsString() + b.AsString());
    }
    // Comparisons come before the conversion below, since Num would raise an error on ordinary
    // texts that CompareValues can handle.
    if (op == "=" ) return rtl::Variant(CompareValues(a, b, ctx) == 0);
    if (op == "<>") return rtl::Variant(CompareValues(a, b, ctx) != 0);
    if (op == "<") return rtl::Variant(CompareValues(a, b, ctx) < 0);
    if (op == ">") return rtl::Variant(CompareValues(a, b, ctx) > 0);
    if (op == "<=") return rtl::Variant(CompareValues(a, b, ctx) <= 0);
    if (op == ">=") return rtl::Variant(CompareValues(a, b, ctx) >= 0);
    bool integral = a.IsOrdinal() && b.IsOrdinal();
    // From here on both operands must read as numbers, and nulls count as 0. "/" gives a real even
    // for whole operands: 7 / 2 is 3.5.
    double x = Num(a, ctx), y = Num(b, ctx);
    if (op == "+") return NumberResult(x + y, integral);
    if (op == "-") return NumberResult(x - y, integral);
    if (op == "*") return NumberResult(x * y, integral);
    if (op == "/") {
        if (y == 0) throw EReportError("division by zero");
        return rtl::Variant(x / y);
    }
    if (op == "div" || op == "mod") {
        // Both sides lose their fraction before the zero test, so a divisor of 0.5 counts as zero.
        // The division truncates as well: -7 div 2 is -3 and -7 mod 2 is -1.
        int64_t xi = static_cast<int64_t>(x), yi = static_cast<int64_t>(y);
        if (yi == 0) throw EReportError("division by zero");
        return rtl::Variant(op == "div" ? xi / yi : xi % yi);
    }
    throw EReportError("unknown operator " + op);
}

}  // namespace

Expression Expression::Parse(const std::string& text) {
    Expression e;
    e.text_ = text;
    e.root_ = Parser(text).ParseAll();
    return e;
}

// Needs an expression that came from Parse; a default-constructed one has no tree.
rtl::Variant Expression::Evaluate(IExpressionContext& ctx) const {
    try {
        return Eval(*root_, ctx);
    } catch (const EReportError& e) {
        // An error that already names an expression is passed on as it is, so the prefix is not
        // added twice.
        if (e.Message().rfind("Expression [", 0) == 0) throw;
        throw EReportError("Expression [" + text_ + "]: " + e.Message());
    } catch (const rtl::Exception& e) {
        throw EReportError("Expression [" + text_ + "]: " + e.Message());
    }
}

bool Expression::IsField(std::string* dataSet, std::string* field) const {
    // Either pointer may be null, and on false neither target is written.
    if (!root_ || root_->Kind != NodeKind::Field) return false;
    if (dataSet) *dataSet = root_->A;
    if (field) *field = root_->B;
    return true;
}

// "Total: [QTY] pcs" becomes the literal "Total: ", the expression QTY and the literal " pcs". A
// stray "]" outside brackets stays literal. A bracketed part that does not parse, the empty "[]"
// included, raises an error out of this function.
std::vector<TextPiece> SplitText(const std::string& text) {
    std::vector<TextPiece> pieces;
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        // Find the matching bracket, skipping quoted texts.
        size_t j = i + 1;
        int depth = 1;
        char quote = 0;
        for (; j < text.size(); ++j) {
            char c = text[j];
            // Brackets inside quotes do not count, so a quoted ']' does not end the expression. A
            // doubled quote closes and reopens at once, which leaves the state right.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
        if (j >= text.size()) {  // unclosed: the rest is literal
            literal += text.substr(i);
            break;
        }
        // The literal collected so far goes out before the expression, to keep the pieces in
        // reading order.
        if (!literal.empty()) {
            pieces.push_back({false, literal, nullptr});
            literal.clear();
        }
        pieces.push_back({true, {}, std::make_shared<Expression>(Expression::Parse(text.substr(i + 1, j - i - 1)))});
        i = j + 1;
    }
    if (!literal.empty()) pieces.push_back({false, literal, nullptr});
    return pieces;
}

}  // namespace reportengine
