/*
 * Each macro wraps one clang capability attribute through CORVANTA_THREAD_ANNOTATION. A
 * declaration can name the mutex that guards a field or pointee (GUARDED_BY, PT_GUARDED_BY), the
 * locks a function needs held or not held (REQUIRES, EXCLUDES), and what a function or scoped lock
 * takes or gives back (ACQUIRE, RELEASE, with shared and try forms).
 */
#pragma once
// Clang's thread-safety attributes. A clang build checks the locking rules they state; under g++ they
// expand to nothing and cost nothing.
#if defined(__clang__)
#define CORVANTA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CORVANTA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) CORVANTA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY CORVANTA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) CORVANTA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) CORVANTA_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) CORVANTA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) CORVANTA_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) CORVANTA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) CORVANTA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) CORVANTA_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) CORVANTA_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE_SHARED(...) CORVANTA_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) CORVANTA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CORVANTA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// Turns the check off for one function whose locking the analysis cannot follow, such as
// dnBRAW_UserData::destroy, which deletes a record together with its guarded fields.
#define NO_THREAD_SAFETY_ANALYSIS CORVANTA_THREAD_ANNOTATION(no_thread_safety_analysis)
