#pragma once
// A provider client for tests: records every request and answers from a
// table of rules, the first matching rule winning. A request that no rule
// answers fails the way a refusing server does (EDatabaseError), so a test
// never passes on a request it did not expect.
#include <functional>
#include <string>
#include <vector>

#include "platform/data/Provider.h"
#include "platform/rtl/Variant.h"

namespace support {

class FakeProviderClient : public data::IProviderClient {
public:
    using Predicate = std::function<bool(const data::ProviderRequest&)>;

    struct Rule {
        std::string Provider;  // empty: any provider
        Predicate When;        // empty: any request of that provider
        data::ProviderAnswer Answer;
        std::string Error;     // not empty: the request fails with this text
    };

    // Answers every request of the provider.
    void Answer(const std::string& provider, data::ProviderAnswer answer);
    // Answers requests of the provider that the predicate accepts.
    void AnswerWhen(const std::string& provider, Predicate when, data::ProviderAnswer answer);
    // Answers requests whose parameter `param` equals `value` (variant equality).
    void AnswerParam(const std::string& provider, const std::string& param, const rtl::Variant& value,
                     data::ProviderAnswer answer);
    // Requests of the provider fail with EDatabaseError(message).
    void Fail(const std::string& provider, const std::string& message);

    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override;

    std::vector<data::ProviderRequest> Requests;
    std::vector<Rule> Rules;

    // The requests sent to one provider.
    std::vector<data::ProviderRequest> RequestsTo(const std::string& provider) const;
};

// The value of a named parameter of a request (EDatabaseError when absent).
const data::ProviderParam& ParamOf(const data::ProviderRequest& request, const std::string& name);

// An answer from column declarations and rows.
data::ProviderAnswer MakeAnswer(std::vector<data::ProviderColumn> columns,
                                std::vector<std::vector<rtl::Variant>> rows = {});

}  // namespace support
