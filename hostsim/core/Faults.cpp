/*
 * Parses fault texts into rules and matches host calls against them under one mutex. `add` splits
 * a text into a target and key=value params and converts `call` and `code`. `rules`, `has` and
 * `fire` look rules up, and `fire` also counts matching calls and picks the rule that triggers.
 * Every lookup records its target in `m_asked`, which `unusedTargets` compares against the stored
 * rules.
 */
#include "Faults.h"

#include <charconv>

namespace hostsim
{
namespace
{
// Accepts an optional leading '-' and then an optional 0x/0X prefix, so "-0x10" reads as -16. The
// digits must fill the rest of the text exactly, and empty digits fail.
template <typename T> bool parseNumber(const std::string& text, T& out)
{
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    if (digits.starts_with('-'))
    {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.starts_with("0x") || digits.starts_with("0X"))
    {
        base = 16;
        digits.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return false;
    out = negative ? T(-int64_t(value)) : T(value);
    return true;
}
} // namespace

std::string FaultRule::param(const std::string& key) const
{
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

bool Faults::add(const std::string& text, std::string& error)
{
    FaultRule rule;
    size_t start = 0;
    bool first = true;
    // Splits on every comma: the first part is the target and each later part must be key=value.
    // Using `<=` lets a trailing comma produce one empty part, which then fails as not key=value.
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (first)
            rule.target = part;
        else
        {
            const size_t equals = part.find('=');
            if (equals == std::string::npos || equals == 0)
            {
                error = "fault '" + text + "': '" + part + "' is not key=value";
                return false;
            }
            // A repeated key keeps its last value, and a value may be empty or contain '='. For
            // example, "heap.newPtr,call=3" gives target heap.newPtr and params {call: 3}.
            rule.params[part.substr(0, equals)] = part.substr(equals + 1);
        }
        first = false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (rule.target.empty())
    {
        error = "fault '" + text + "' names no target";
        return false;
    }
    if (rule.has("call") && !parseNumber(rule.param("call"), rule.call))
    {
        error = "fault '" + text + "': call is not a number";
        return false;
    }
    if (rule.has("code") && !parseNumber(rule.param("code"), rule.code))
    {
        error = "fault '" + text + "': code is not a number";
        return false;
    }
    // The rule is fully checked before the lock is taken, so a malformed fault never reaches
    // `m_rules`.
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
    return true;
}

bool Faults::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_rules.empty();
}

std::vector<FaultRule> Faults::rules(const std::string& target) const
{
    std::lock_guard lock(m_mutex);
    // The target is marked as asked even when no rule matches.
    m_asked.insert(target);
    std::vector<FaultRule> found;
    for (const auto& r : m_rules)
        if (r.target == target)
            found.push_back(r);
    return found;
}

std::optional<FaultRule> Faults::fire(const std::string& target,
                                      const std::map<std::string, std::string>& match)
{
    std::lock_guard lock(m_mutex);
    m_asked.insert(target);
    std::optional<FaultRule> fired;
    for (auto& r : m_rules)
    {
        if (r.target != target)
            continue;
        bool matches = true;
        // Only keys that both `match` and the rule carry are compared, so a rule key that `match`
        // lacks never blocks the rule.
        for (const auto& [key, value] : match)
            if (r.has(key) && r.param(key) != value)
                matches = false;
        if (!matches)
            continue;
        // Every matching rule counts the call, even after an earlier rule has fired. With call=3
        // the third matching call fires and later calls do not; call=0 fires every time. The
        // returned copy carries the updated count.
        ++r.calls;
        if (!fired && (r.call == 0 || r.call == r.calls))
            fired = r;
    }
    return fired;
}

std::vector<std::string> Faults::unusedTargets() const
{
    std::lock_guard lock(m_mutex);
    std::set<std::string> unused;
    for (const auto& r : m_rules)
        if (!m_asked.contains(r.target))
            unused.insert(r.target);
    // The set makes the targets unique and sorted.
    return {unused.begin(), unused.end()};
}
} // namespace hostsim
