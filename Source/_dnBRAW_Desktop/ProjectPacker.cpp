#include "ProjectPacker.h"

#include "dnLogging.h"

#include <wx/log.h>
#include <wx/stream.h>
#include <wx/zstream.h>

namespace
{
// Large enough that handing chunks over costs nothing next to compressing them; a few in flight bound the
// memory whatever the project's size.
constexpr size_t kChunkBytes = 1024 * 1024;
constexpr size_t kChunksInFlight = 4;

// Hands the compressed stream's bytes to the all-or-nothing writer of the project file.
class AtomicOutputStream : public wxOutputStream
{
public:
    explicit AtomicOutputStream(AtomicFileWriter& writer) : m_writer(writer) {}

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        m_writer.write(std::string_view(static_cast<const char*>(buffer), size));
        if (!m_writer.good())
        {
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return 0;
        }
        return size;
    }

private:
    AtomicFileWriter& m_writer;
};
} // namespace

ProjectPacker::ProjectPacker(const std::wstring& prprojPath) : m_file(prprojPath), m_opened(m_file.good())
{
    if (m_opened)
        m_thread = std::thread(&ProjectPacker::compress, this);
}

ProjectPacker::~ProjectPacker()
{
    stop();
}

void ProjectPacker::write(std::string_view bytes)
{
    if (!m_thread.joinable())
        return;
    m_pending.append(bytes);
    if (m_pending.size() >= kChunkBytes)
        push(false);
}

void ProjectPacker::push(bool last)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_chunks.size() < kChunksInFlight; });
    if (!m_pending.empty())
        m_chunks.push_back(std::move(m_pending));
    m_pending.clear();
    m_closed = last;
    m_changed.notify_all();
}

void ProjectPacker::compress()
{
    // The toolkit reports stream errors through its log, which would reach standard error; the writer's
    // status says what went wrong instead.
    wxLogNull quiet;
    AtomicOutputStream project(m_file);
    wxZlibOutputStream zip(project, -1, wxZLIB_GZIP);
    bool ok = true;
    for (;;)
    {
        std::string chunk;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_chunks.empty() || m_closed; });
            if (m_chunks.empty())
                break;
            chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_changed.notify_all();
        }
        // After a failed write the chunks are still taken, so the writing side never waits for room.
        if (ok)
        {
            zip.Write(chunk.data(), chunk.size());
            ok = zip.GetLastError() == wxSTREAM_NO_ERROR && m_file.good();
        }
    }
    ok = zip.Close() && ok && zip.GetLastError() == wxSTREAM_NO_ERROR && m_file.good();
    std::lock_guard lock(m_mutex);
    m_compressed = ok;
}

void ProjectPacker::stop()
{
    if (!m_thread.joinable())
        return;
    push(true);
    m_thread.join();
}

ResultStatus ProjectPacker::finish()
{
    // The panel matches the text of a project that cannot be written as it stands; the reason goes to the
    // log.
    if (!m_opened)
    {
        DN_LOG(LogLevel::Err, "convertXMLToPrproj",
               L"Error when convertingXML to Prproj - Impossible to open the out stream : " +
                   std::wstring(m_file.status().message));
        return makeFailure(L"Error when convertingXML to Prproj - Impossible to open the out stream");
    }
    stop();
    if (!m_compressed)
        return makeFailure(L"Error when convertingXML to Prproj - Impossible to write the out stream : " +
                           std::wstring(m_file.status().message));
    const ResultStatus committed = m_file.commit();
    if (committed.failed)
        return makeFailure(L"Error when convertingXML to Prproj - Impossible to write the out stream : " +
                           std::wstring(committed.message));
    return ResultStatus{};
}
