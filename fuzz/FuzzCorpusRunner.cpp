// Replays a corpus through a fuzz target when libFuzzer is not available (g++ builds), so every target still
// runs in CTest. Besides each file it feeds a fixed set of mutations of it: the same inputs on every run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
constexpr int kMutationsPerFile = 256;

class XorShift
{
public:
    explicit XorShift(uint64_t seed) : m_state(seed | 1) {}
    uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    size_t below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(next() % bound); }

private:
    uint64_t m_state;
};

std::vector<uint8_t> mutate(std::vector<uint8_t> input, XorShift& random)
{
    switch (random.below(5))
    {
    case 0:
        if (!input.empty())
            input[random.below(input.size())] ^= static_cast<uint8_t>(1u << random.below(8));
        break;
    case 1:
        if (!input.empty())
            input[random.below(input.size())] = static_cast<uint8_t>(random.next());
        break;
    case 2:
        input.resize(random.below(input.size() + 1));
        break;
    case 3:
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)),
                     static_cast<uint8_t>(random.next()));
        break;
    default:
        if (!input.empty())
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size())));
        break;
    }
    return input;
}

void run(const std::vector<uint8_t>& input)
{
    LLVMFuzzerTestOneInput(input.data(), input.size());
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
    {
        if (std::filesystem::is_directory(argv[i]))
        {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                files.push_back(entry.path());
        }
        else
            files.emplace_back(argv[i]);
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "No corpus given\n");
        return 1;
    }
    XorShift random(0x5EED);
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        run(input);
        std::vector<uint8_t> mutated = input;
        for (int i = 0; i < kMutationsPerFile; ++i)
        {
            // Mutations build on each other so that a few of them reach inputs far from the corpus.
            mutated = i % 8 == 0 ? mutate(input, random) : mutate(std::move(mutated), random);
            run(mutated);
        }
    }
    std::printf("Replayed %zu corpus files with %d mutations each\n", files.size(), kMutationsPerFile);
    return 0;
}
