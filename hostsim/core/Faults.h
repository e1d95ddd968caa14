#pragma once
// Faults a test or the CLI asks the host to inject. A fault is written `TARGET[,key=value]...`, e.g.
// `suite.refuse,name=Premiere PPix Cache Suite,version=6`, `heap.newPtr,call=3` or
// `slot,suite=Premiere Time Suite,slot=1,code=5`. The keys `call` (1-based: fail that call only) and `code`
// are understood here; every other key is the host stage's to read.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostsim
{
struct FaultRule
{
    std::string target;
    std::map<std::string, std::string> params;
    uint64_t call = 0;  // 0: every call
    int64_t code = 0;   // the error to answer, when the target answers one
    uint64_t calls = 0; // calls seen so far
    bool has(const std::string& key) const { return params.contains(key); }
    std::string param(const std::string& key) const;
};

class Faults
{
public:
    // False, with `error` set, for a malformed fault.
    bool add(const std::string& text, std::string& error);
    bool empty() const;
    std::vector<FaultRule> rules(const std::string& target) const;
    bool has(const std::string& target) const { return !rules(target).empty(); }

    // Counts one call for every rule of `target` whose params all match `match`, and returns the first such
    // rule that fires on this call.
    std::optional<FaultRule> fire(const std::string& target,
                                  const std::map<std::string, std::string>& match = {});

    // Targets of rules the host never asked about (by `rules`, `has` or `fire`), each once.
    std::vector<std::string> unusedTargets() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    mutable std::set<std::string> m_asked;
};
} // namespace hostsim
