#pragma once
// Packs a project while its XML text is still being written: the bytes go to a compressing thread as they
// come, so unpacking, rewriting and packing a project overlap instead of running one after the other. The
// project replaces its target only when `finish` is called once the text is whole; a packer dropped without
// it leaves the target as it was.
#include "AtomicFile.h"
#include "ResultStatus.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ProjectPacker
{
public:
    explicit ProjectPacker(const std::wstring& prprojPath);
    ~ProjectPacker();
    ProjectPacker(const ProjectPacker&) = delete;
    ProjectPacker& operator=(const ProjectPacker&) = delete;

    // False when the project file cannot be made; `finish` then says why.
    bool good() const { return m_opened; }
    void write(std::string_view bytes);
    // Ends the gzip stream and replaces the project; the failure texts are those of convertXMLToPrproj.
    [[nodiscard]] ResultStatus finish();

private:
    void push(bool last);
    void compress();
    void stop();

    AtomicFileWriter m_file;
    bool m_opened = false;
    std::string m_pending;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_chunks;
    bool m_closed = false;
    bool m_compressed = false;
    std::thread m_thread;
};
