/*
 * Serves prepared answers to dataset requests from a list of rules. The preparing calls append to
 * that list, and RequestRows stores each request and then walks the rules from the front, so a
 * rule for a particular case has to be added before a general one for the same provider.
 * RequestsTo and ParamOf let a test inspect afterwards what was asked.
 */
#include "tests/support/FakeProviderClient.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace support {

void FakeProviderClient::Answer(const std::string& provider, data::ProviderAnswer answer) {
    Rules.push_back({provider, nullptr, std::move(answer), {}});
}

void FakeProviderClient::AnswerWhen(const std::string& provider, Predicate when, data::ProviderAnswer answer) {
    Rules.push_back({provider, std::move(when), std::move(answer), {}});
}

void FakeProviderClient::AnswerParam(const std::string& provider, const std::string& param,
                                     const rtl::Variant& value, data::ProviderAnswer answer) {
    // param and value are captured by copy because the rule outlives this call. An absent or null
    // parameter does not match, even when value is null.
    AnswerWhen(
        provider,
        [param, value](const data::ProviderRequest& r) {
            for (const auto& p : r.Params)
                if (rtl::SameText(p.Name, param)) return !p.Value.IsNull() && p.Value == value;
            return false;
        },
        std::move(answer));
}

void FakeProviderClient::Fail(const std::string& provider, const std::string& message) {
    // message must not be empty, since an empty Error marks a rule that answers.
    Rules.push_back({provider, nullptr, {}, message});
}

data::ProviderAnswer FakeProviderClient::RequestRows(const data::ProviderRequest& request) {
    // Stored before the rules are tried, so a request that fails is listed too.
    Requests.push_back(request);
    for (const Rule& rule : Rules) {
        if (!rule.Provider.empty() && rule.Provider != request.ProviderName) continue;
        if (rule.When && !rule.When(request)) continue;
        if (!rule.Error.empty()) throw rtl::EDatabaseError(rule.Error);
        return rule.Answer;
    }
    throw rtl::EDatabaseError("No answer prepared for provider '" + request.ProviderName + "'");
}

std::vector<data::ProviderRequest> FakeProviderClient::RequestsTo(const std::string& provider) const {
    std::vector<data::ProviderRequest> out;
    for (const auto& r : Requests)
        if (r.ProviderName == provider) out.push_back(r);
    return out;
}

// The reference points into request, which has to outlive it.
const data::ProviderParam& ParamOf(const data::ProviderRequest& request, const std::string& name) {
    for (const auto& p : request.Params)
        if (rtl::SameText(p.Name, name)) return p;
    throw rtl::EDatabaseError("The request to '" + request.ProviderName + "' has no parameter '" + name + "'");
}

data::ProviderAnswer MakeAnswer(std::vector<data::ProviderColumn> columns,
                                std::vector<std::vector<rtl::Variant>> rows) {
    data::ProviderAnswer a;
    a.Columns = std::move(columns);
    a.Rows = std::move(rows);
    return a;
}

}  // namespace support
