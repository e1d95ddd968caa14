/*
 * Implements the submission step shared by every job. Submit lets a job through once: it runs the
 * subclass's prepare, then hands the job to the codec. If either step fails, Submit clears the
 * submitted flag so the host can submit the same job again. The host's user data is stored with
 * the job.
 */
#include "braw/standin/Job.h"

#include "braw/standin/CodecCore.h"
#include "braw/standin/LastError.h"

namespace corvanta::braw
{
Job::Job(std::shared_ptr<CodecCore> codec) : m_codec(std::move(codec)) {}

void* Job::findInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IBlackmagicRawJob)
    {
        return static_cast<IBlackmagicRawJob*>(this);
    }
    return nullptr;
}

HRESULT Job::Submit()
{
    // exchange checks and sets the flag in one step, so of two concurrent Submit calls only one
    // proceeds.
    if (m_submitted.exchange(true))
    {
        setLastError("A job can be submitted once only");
        return E_UNEXPECTED;
    }
    const HRESULT prepared = prepare();
    if (FAILED(prepared))
    {
        // Reset so that a failed prepare does not use up the job's one submission.
        m_submitted = false;
        return prepared;
    }
    const HRESULT queued = m_codec->submit(this);
    if (FAILED(queued))
    {
        m_submitted = false;
    }
    return queued;
}

HRESULT Job::Abort()
{
    return E_NOTIMPL;
}

HRESULT Job::SetUserData(void* userData)
{
    m_userData = userData;
    return S_OK;
}

HRESULT Job::GetUserData(void** userData)
{
    if (userData == nullptr)
    {
        return E_POINTER;
    }
    *userData = m_userData;
    return S_OK;
}
} // namespace corvanta::braw
