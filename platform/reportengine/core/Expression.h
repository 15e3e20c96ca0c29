#pragma once
// Expressions of the templates: what stands between [ and ] in a text, group
// conditions and outline texts. They read dataset fields (DS."FIELD"), report
// variables and system values (PAGE#, DATE, TIME, LINE#) through a context,
// and know numbers, 'texts', + - * /, comparisons, and, or, not, parentheses
// and a few functions (IIF, FormatFloat, FormatDateTime, UpperCase,
// LowerCase, Trim, Round, Abs).
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace reportengine {

class IExpressionContext {
public:
    virtual ~IExpressionContext() = default;
    // A dataset field; raises EReportError for an unknown dataset or field.
    virtual rtl::Variant FieldValue(const std::string& dataSet, const std::string& field) = 0;
    // A variable or system value; raises EReportError for an unknown name.
    virtual rtl::Variant NameValue(const std::string& name) = 0;
    virtual const rtl::TFormatSettings& Settings() const = 0;
};

struct ExprNode;

class Expression {
public:
    // Raises EReportError naming the expression and the fault.
    static Expression Parse(const std::string& text);
    rtl::Variant Evaluate(IExpressionContext& ctx) const;
    const std::string& Text() const { return text_; }
    // When the whole expression is one dataset field: its dataset and field.
    bool IsField(std::string* dataSet, std::string* field) const;

private:
    std::string text_;
    std::shared_ptr<const ExprNode> root_;
};

// A text with [expressions], split once into literal pieces and expressions.
struct TextPiece {
    bool IsExpression = false;
    std::string Literal;
    std::shared_ptr<const Expression> Expr;
};
// "[" opens an expression and the matching "]" closes it ("[[" and "]]" are
// no escapes: brackets nest, so "[IIF(a, '[x]', b)]" is one expression).
// An unclosed "[" is literal text.
std::vector<TextPiece> SplitText(const std::string& text);

}  // namespace reportengine
