/*
 * Runs JavaScript in a Duktape heap of its own for each session, bounded in memory by a counting
 * allocator and in time by a POSIX timer whose signal jumps out of the run. An operation packs its
 * arguments into a plain Call, has Run execute a callback under Duktape's protection, then takes
 * the results from the Call or the value stack and empties that stack. Thread-local flags tell the
 * signal handler whether a jump is allowed. A run that was jumped out of leaves the heap unusable,
 * so it is freed block by block and a new session is needed.
 */
#include "VXScriptDuktape.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "CharacterSet.h"
#include "VXScriptValue.h"

namespace {

// Each block carries a header that links it into its heap's list, so that a
// heap abandoned by the timer is freed block by block without Duktape.
struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
    // The size Duktape asked for, without this header; Heap::used and Heap::limit count the same
    // way.
    std::size_t size;
};

} // namespace

struct CVXScriptDuktape::Heap {
    // Null tells FreeHeap to stay away from Duktape and just free the blocks.
    duk_context* context{nullptr};
    // Head of a doubly linked list of the live blocks, which lets one block be removed without a
    // search.
    Block* blocks{nullptr};
    std::size_t used{0};
    std::size_t limit{0};
};

namespace {

using Heap = CVXScriptDuktape::Heap;

// State of the run on this thread, read by the signal handler. Initial-exec
// TLS needs no allocation on access, so the handler may touch it.
#define VX_SIGNAL_TLS thread_local __attribute__((tls_model("initial-exec")))
// Points at the jump buffer in Run's stack frame, so it is valid only while that Run is active and
// null otherwise.
VX_SIGNAL_TLS sigjmp_buf* t_jump = nullptr;
// Set while a jump to t_jump is allowed. A signal that arrives at any other time is ignored.
VX_SIGNAL_TLS volatile sig_atomic_t t_armed = 0;
// A depth, not a flag: GuardedDate raises it to 1 and an allocation inside the date code to 2, and
// the end of that allocation must not yet let the timer through.
VX_SIGNAL_TLS volatile sig_atomic_t t_critical = 0;
// Remembers a signal that came while t_critical was raised, so that LeaveCritical can end the run.
VX_SIGNAL_TLS volatile sig_atomic_t t_pending = 0;

// Not constexpr, because SIGRTMIN can be a function call in the C library. The handler for this
// signal applies to the whole process, so no other code may use the same number.
const int kTimerSignal = SIGRTMIN + 4;

// The stash's names of the guarded Date constructor and its getTime.
constexpr char kStashedDate[] = "date";
constexpr char kStashedGetTime[] = "getTime";

// Disarms before jumping, because the timer keeps firing and a second signal must not jump again.
// The value 1 makes Run report the time limit; Fatal uses 2.
void JumpOut() {
    t_armed = 0;
    t_pending = 0;
    siglongjmp(*t_jump, 1);
}

void OnTimer(int) {
    if (!t_armed) {
        return;
    }
    if (t_critical) {
        // Inside the allocator: jump when it is done.
        t_pending = 1;
        return;
    }
    JumpOut();
}

// Signal actions belong to the process, so one installation serves all engines and threads; the
// handler finds its run through the thread-local state. SA_RESTART lets interrupted system calls
// go on when the signal is ignored.
void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnTimer;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kTimerSignal, &action, nullptr);
    });
}

// Leaves the critical section; a timer that fired inside it ends the run now.
void LeaveCritical() {
    t_critical = t_critical - 1;
    // Only the outermost exit may jump. A signal that lands after the count reached 0 but before
    // this test jumps from the handler itself, so it is not lost in between.
    if (t_critical == 0 && t_pending && t_armed) {
        JumpOut();
    }
}

// The reverse of the block + 1 that the allocator hands out. Block's alignment makes its size a
// multiple of the strictest one, so the memory right after it suits any type.
Block* HeaderOf(void* pointer) {
    return reinterpret_cast<Block*>(static_cast<char*>(pointer) - sizeof(Block));
}

// Takes the block out of the list and out of the count but does not free it. A block without a
// predecessor is the head, so the list's head is moved instead.
void Unlink(Heap* heap, Block* block) {
    (block->prev ? block->prev->next : heap->blocks) = block->next;
    if (block->next) {
        block->next->prev = block->prev;
    }
    heap->used -= block->size;
}

void Link(Heap* heap, Block* block) {
    block->prev = nullptr;
    block->next = heap->blocks;
    if (heap->blocks) {
        heap->blocks->prev = block;
    }
    heap->blocks = block;
    heap->used += block->size;
}

// Gives Duktape memory within the heap's limit. With used 60 and limit 64 a request for 8 gets
// null; Duktape then collects garbage and tries again before it raises an error in the script.
void* Allocate(void* data, duk_size_t size) {
    auto* heap = static_cast<Heap*>(data);
    if (size == 0 || heap->used + size > heap->limit) {
        return nullptr;
    }
    // A jump out of malloc could leave its lock held and hang later allocations, and one between
    // malloc and Link would leak the block. The timer therefore waits until both are done.
    t_critical = t_critical + 1;
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block) {
        block->size = size;
        Link(heap, block);
    }
    LeaveCritical();
    return block ? block + 1 : nullptr;
}

void Release(void* data, void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* heap = static_cast<Heap*>(data);
    t_critical = t_critical + 1;
    Block* block = HeaderOf(pointer);
    Unlink(heap, block);
    std::free(block);
    LeaveCritical();
}

// Follows realloc's contract: a null pointer allocates, size 0 frees, and on failure the old block
// stays valid.
void* Reallocate(void* data, void* pointer, duk_size_t size) {
    if (pointer == nullptr) {
        return Allocate(data, size);
    }
    if (size == 0) {
        Release(data, pointer);
        return nullptr;
    }
    auto* heap = static_cast<Heap*>(data);
    Block* old = HeaderOf(pointer);
    // Only the growth counts against the limit: going from 100 to 150 bytes needs 50 more.
    // Shrinking is not checked, so it works even when the heap is full.
    if (size > old->size && heap->used + (size - old->size) > heap->limit) {
        return nullptr;
    }
    t_critical = t_critical + 1;
    // realloc may move the block, which would leave its neighbours pointing at freed memory. It is
    // taken out first and linked again at its new address.
    Unlink(heap, old);
    auto* block = static_cast<Block*>(std::realloc(old, sizeof(Block) + size));
    if (block) {
        block->size = size;
        Link(heap, block);
    } else {
        // The old block is still intact and its size unchanged, so linking it back also restores
        // the count.
        Link(heap, old);
    }
    LeaveCritical();
    return block ? block + 1 : nullptr;
}

void Fatal(void*, const char*) {
    // Duktape calls this only for an error outside every protected call; all
    // our calls are protected, so this is a broken heap: abandon it.
    if (t_jump != nullptr) {
        t_armed = 0;
        siglongjmp(*t_jump, 2);
    }
    // Without an active run there is nowhere to jump to, and Duktape does not allow its fatal
    // handler to return.
    std::abort();
}

// A one-shot timer that signals this thread, re-firing every 20 ms in case the
// first signal came while the allocator held it off.
class CRunTimer {
public:
    explicit CRunTimer(long milliseconds) {
        sigevent event{};
        // The signal must reach the very thread that runs the script, since the flags and the jump
        // buffer are thread-local.
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = kTimerSignal;
        event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0) {
            return;
        }
        m_created = true;
        itimerspec period{};
        period.it_value.tv_sec = milliseconds / 1000;
        // 1500 ms become 1 second and 500,000,000 nanoseconds.
        period.it_value.tv_nsec = (milliseconds % 1000) * 1000000L;
        // timer_settime takes a zero first expiry as "disarm", so a limit of 0 ms becomes the
        // shortest possible one.
        if (period.it_value.tv_sec == 0 && period.it_value.tv_nsec == 0) {
            period.it_value.tv_nsec = 1;
        }
        period.it_interval.tv_nsec = 20 * 1000000L;
        // The clock starts here, before Run arms the jump. A signal that comes in that gap is
        // ignored, and a repeat 20 ms later ends the run.
        timer_settime(m_timer, 0, &period, nullptr);
    }
    ~CRunTimer() {
        if (m_created) {
            timer_delete(m_timer);
        }
    }
    bool Created() const { return m_created; }

private:
    timer_t m_timer{};
    bool m_created{false};
};

// The data of one protected call; plain values only, since Duktape's errors
// unwind through these calls without running destructors.
struct Call {
    // Name and text are UTF-8 with explicit lengths, so embedded NULs are kept. The pointers
    // borrow from strings of the calling method, which must live until Run returns.
    const char* name;
    duk_size_t nameLength;
    const char* text;
    duk_size_t textLength;
    int declare;
    // An input for PutValue and a result of RunText.
    tagVXScriptValue::Kind kind;
    double number;
    int boolean;
    // Whether this or words is set decides the element type. For FetchArray the vector's contents
    // do not matter, only that the pointer is not null.
    const std::vector<std::string>* strings;
    const std::vector<WORD>* words;
    int expression;
    // results
    int missing;
    int notArray;
    // One more than the index of the first element that is no 16-bit word, so that 0 can mean
    // none.
    int badWord;
    int isDate; // FetchValue: the variable is a Date, its time in `number`
};

// Tells a global that exists with the value undefined from one that was never made; reading the
// value gives undefined in both cases. The stack is left as it was.
int HasGlobal(duk_context* ctx, const Call* call) {
    duk_push_global_object(ctx);
    int has = duk_has_prop_lstring(ctx, -1, call->name, call->nameLength);
    duk_pop(ctx);
    return has;
}

// Enforces declare 0, which may only replace an existing variable. It sets a flag instead of
// throwing, so the C++ side can build the message with the native name.
int NoVariable(duk_context* ctx, Call* call) {
    if (call->declare) {
        return 0;
    }
    if (!HasGlobal(ctx, call)) {
        call->missing = 1;
        return 1;
    }
    return 0;
}

// Returns no value in either case; duk_safe_call fills the one result Run asked for with
// undefined, and SetValue clears it afterwards.
duk_ret_t PutValue(duk_context* ctx, void* data) {
    auto* call = static_cast<Call*>(data);
    if (NoVariable(ctx, call)) {
        return 0;
    }
    switch (call->kind) {
    case tagVXScriptValue::Null:
        duk_push_null(ctx);
        break;
    case tagVXScriptValue::Missing:
    case tagVXScriptValue::Empty:
        duk_push_undefined(ctx);
        break;
    case tagVXScriptValue::Boolean:
        duk_push_boolean(ctx, call->boolean);
        break;
    case tagVXScriptValue::Integer:
    case tagVXScriptValue::Number:
        duk_push_number(ctx, call->number);
        break;
    // Text ends up here, and so do dates, which SetValue has already turned into text.
    default:
        duk_push_lstring(ctx, call->text, call->textLength);
        break;
    }
    duk_put_global_lstring(ctx, call->name, call->nameLength);
    return 0;
}

// Leaves [value, text] on the stack: the variable and its ToString. A Date
// gives its time through the getTime kept in the stash, which a script
// cannot replace.
duk_ret_t FetchValue(duk_context* ctx, void* data) {
    auto* call = static_cast<Call*>(data);
    call->missing = !HasGlobal(ctx, call);
    duk_get_global_lstring(ctx, call->name, call->nameLength);
    duk_idx_t value = duk_get_top_index(ctx);
    if (duk_is_object(ctx, value)) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kStashedDate);
        // The comparison uses the stashed constructor, so a script that assigns something else to
        // the global Date does not disturb it.
        if (duk_instanceof(ctx, value, -1)) {
            duk_get_prop_string(ctx, -2, kStashedGetTime);
            duk_dup(ctx, value);
            duk_call_method(ctx, 0);
            call->number = duk_get_number(ctx, -1);
            call->isDate = 1;
        }
        // Drops the stash, the constructor and the time in one step, whichever of them were
        // pushed, so that just the variable remains on top.
        duk_set_top(ctx, value + 1);
    }
    // ToString replaces its operand, so it works on a copy; GetValue still needs the original to
    // see its type. An object's own toString may run here, which is why this happens inside the
    // timed call.
    duk_dup(ctx, value);
    duk_to_string(ctx, -1);
    return 2;
}

duk_ret_t PutArray(duk_context* ctx, void* data) {
    auto* call = static_cast<Call*>(data);
    if (NoVariable(ctx, call)) {
        return 0;
    }
    // Builds the array completely before the global is assigned, so an error halfway, such as a
    // lack of memory, leaves the old variable in place.
    duk_idx_t array = duk_push_array(ctx);
    if (call->strings) {
        for (std::size_t i = 0; i < call->strings->size(); ++i) {
            const std::string& item = (*call->strings)[i];
            duk_push_lstring(ctx, item.data(), item.size());
            duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
        }
    } else {
        for (std::size_t i = 0; i < call->words->size(); ++i) {
            duk_push_uint(ctx, (*call->words)[i]);
            duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
        }
    }
    duk_put_global_lstring(ctx, call->name, call->nameLength);
    return 0;
}

// Leaves the array with its elements made strings (or checked numbers).
duk_ret_t FetchArray(duk_context* ctx, void* data) {
    auto* call = static_cast<Call*>(data);
    call->missing = !HasGlobal(ctx, call);
    duk_get_global_lstring(ctx, call->name, call->nameLength);
    // Null and undefined count as missing as well, so they read back as an empty array and not as
    // an error.
    if (call->missing || duk_is_null_or_undefined(ctx, -1)) {
        call->missing = 1;
        return 1;
    }
    if (!duk_is_array(ctx, -1)) {
        call->notArray = 1;
        return 1;
    }
    duk_size_t length = duk_get_length(ctx, -1);
    // The converted elements go into a new array, which keeps the script's own array unchanged.
    // With both on the stack the source is at -2; once an element is pushed, the copy is at -2.
    duk_push_array(ctx);
    for (duk_size_t i = 0; i < length; ++i) {
        duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        if (call->strings) {
            duk_to_string(ctx, -1);
        } else {
            double number = duk_to_number(ctx, -1);
            // Written as a negated condition so that NaN, which fails any comparison, is refused
            // too. The range is tested before the cast, which keeps the cast defined. 65535 and
            // the text "12" pass; -1, 65536 and 2.5 do not.
            if (!(number >= 0 && number <= 65535 &&
                  number == static_cast<double>(static_cast<long>(number)))) {
                call->badWord = static_cast<int>(i) + 1;
                duk_pop(ctx);
                return 1;
            }
        }
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

duk_ret_t RunText(duk_context* ctx, void* data) {
    auto* call = static_cast<Call*>(data);
    duk_push_string(ctx, "script");
    // The eval flag makes the call return the value of the last expression. Without it the text
    // runs as a program and its result is not looked at.
    duk_compile_lstring_filename(ctx, call->expression ? DUK_COMPILE_EVAL : 0, call->text,
                                 call->textLength);
    duk_call(ctx, 0);
    if (call->expression) {
        // Booleans and numbers as they are; anything else by its truth.
        if (duk_is_boolean(ctx, -1)) {
            call->boolean = duk_get_boolean(ctx, -1);
            call->kind = tagVXScriptValue::Boolean;
        } else if (duk_is_number(ctx, -1)) {
            call->number = duk_get_number(ctx, -1);
            call->kind = tagVXScriptValue::Number;
        } else if (duk_is_null_or_undefined(ctx, -1)) {
            call->kind = tagVXScriptValue::Null;
        } else {
            // A non-empty text is true in JavaScript, even "0", while "" is false; objects are
            // true.
            call->boolean = duk_to_boolean(ctx, -1);
            call->kind = tagVXScriptValue::Boolean;
        }
    }
    return 0;
}

// Calls the Date function kept in the wrapper with the timer held off: the C
// library's time-zone code takes a lock that a jump out of it would leave
// held. Arguments are made primitive first, so no script code runs while the
// timer waits.
duk_ret_t GuardedDate(duk_context* ctx) {
    duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) {
        if (duk_is_object(ctx, i)) {
            duk_to_primitive(ctx, i, DUK_HINT_NONE);
        }
    }
    bool construct = duk_is_constructor_call(ctx) != 0;
    duk_push_current_function(ctx);
    // The wrapped function sits under a hidden symbol, which script code cannot name, so a script
    // cannot fetch the unguarded function from its wrapper.
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("date"));
    duk_remove(ctx, -2);
    // A plain call needs the this value between the function and its arguments; a constructor call
    // makes its own object.
    if (!construct) {
        duk_push_this(ctx);
    }
    for (duk_idx_t i = 0; i < count; ++i) {
        duk_dup(ctx, i);
    }
    t_critical = t_critical + 1;
    // The protected variants matter: an error thrown past this point would skip LeaveCritical,
    // leave the count raised and so keep the timer from ending any later run on this thread.
    duk_int_t rc = construct ? duk_pnew(ctx, count) : duk_pcall_method(ctx, count);
    LeaveCritical();
    if (rc != DUK_EXEC_SUCCESS) {
        // The error is passed on to the script only now, with the timer allowed again.
        return duk_throw(ctx);
    }
    return 1;
}

duk_ret_t WrapDate(duk_context* ctx) {
    duk_push_c_function(ctx, GuardedDate, DUK_VARARGS);
    duk_dup(ctx, 0);
    duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("date"));
    return 1;
}

// Replaces Date, its statics and its methods by guarded wrappers; toJSON
// stays as it is, since it calls the object's own toISOString.
const char kGuardDates[] =
    "(function (wrap) {\n"
    "  var D = Date, P = D.prototype;\n"
    "  Object.getOwnPropertyNames(P).forEach(function (k) {\n"
    "    var d = Object.getOwnPropertyDescriptor(P, k);\n"
    "    if (k !== 'constructor' && k !== 'toJSON' && typeof d.value === 'function')\n"
    "      Object.defineProperty(P, k, {value: wrap(d.value), writable: true, configurable: "
    "true});\n"
    "  });\n"
    "  var W = wrap(D);\n"
    "  ['now', 'parse', 'UTC'].forEach(function (k) { W[k] = wrap(D[k]); });\n"
    "  Object.defineProperty(W, 'prototype', {value: P});\n"
    "  Object.defineProperty(P, 'constructor', {value: W, writable: true, configurable: true});\n"
    "  Date = W;\n"
    "})";

// Prepares the fresh global object before any user text is run. StartSession calls it through Run,
// so the limits on time and memory hold here too.
duk_ret_t Sandbox(duk_context* ctx, void*) {
    duk_push_global_object(ctx);
    duk_del_prop_string(ctx, -1, "Duktape");
    duk_pop(ctx);
    duk_eval_string(ctx, kGuardDates);
    // The evaluated text leaves a function on the stack; this pushes WrapDate as its one argument,
    // the wrap that the function applies to each date function.
    duk_push_c_function(ctx, WrapDate, 1);
    duk_call(ctx, 1);
    // The guarded Date and its getTime, for reading Date variables back.
    duk_push_global_stash(ctx);
    duk_get_global_string(ctx, "Date");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_get_prop_string(ctx, -1, "getTime");
    // The stack holds stash, Date, prototype and getTime, so -4 is the stash. After the prototype
    // is popped Date is on top and the stash is at -2. Both were read after the wrapping, so the
    // guarded versions are kept.
    duk_put_prop_string(ctx, -4, kStashedGetTime);
    duk_pop(ctx);
    duk_put_prop_string(ctx, -2, kStashedDate);
    duk_pop(ctx);
    return 0;
}

// The local time of a Date's time value (milliseconds since 1970 UTC), as
// Date's own local methods give it; false for an invalid Date or a year
// outside 1 to 9999. Runs outside the timer: localtime_r takes locks.
bool LocalDate(double milliseconds, TIMESTAMP_STRUCT& date) {
    if (!std::isfinite(milliseconds)) {
        return false;
    }
    // Rounded down, not towards zero, so that times before 1970 work: -1500 ms give second -2 and
    // a rest of 500 ms instead of a negative fraction.
    const double seconds = std::floor(milliseconds / 1000);
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&whole, &local) == nullptr || local.tm_year + 1900 < 1 ||
        local.tm_year + 1900 > 9999) {
        return false;
    }
    date.year = static_cast<decltype(date.year)>(local.tm_year + 1900);
    date.month = static_cast<decltype(date.month)>(local.tm_mon + 1);
    date.day = static_cast<decltype(date.day)>(local.tm_mday);
    date.hour = static_cast<decltype(date.hour)>(local.tm_hour);
    date.minute = static_cast<decltype(date.minute)>(local.tm_min);
    // tm_sec can be 60 in a leap second, which is brought back to 59.
    date.second = static_cast<decltype(date.second)>(std::min(local.tm_sec, 59));
    // The fraction is in nanoseconds: a rest of 250 ms becomes 250,000,000.
    date.fraction =
        static_cast<decltype(date.fraction)>(std::llround(milliseconds - seconds * 1000) * 1000000);
    return true;
}

} // namespace

CVXScriptDuktape::CVXScriptDuktape(const tagVXScriptLimits& limits)
    : m_limits(limits) {}

CVXScriptDuktape::~CVXScriptDuktape() {
    FreeHeap();
}

// Prepares the process and not the engine itself; the heap is made in StartSession. It answers 0
// in all cases.
int CVXScriptDuktape::Create(CString& error) {
    (void)error;
    InstallHandler();
    return 0;
}

void CVXScriptDuktape::FreeHeap() {
    if (!m_heap) {
        return;
    }
    if (m_heap->context != nullptr) {
        // For an intact heap Duktape returns its blocks through Release, which needs the Heap
        // structure, so that is freed last.
        duk_destroy_heap(m_heap->context);
        m_heap->context = nullptr;
    }
    // What Duktape did not free (an abandoned heap) goes here.
    while (m_heap->blocks != nullptr) {
        Block* block = m_heap->blocks;
        m_heap->blocks = block->next;
        std::free(block);
    }
    m_heap.reset();
}

int CVXScriptDuktape::StartSession(CString& error) {
    FreeHeap();
    m_heap = std::make_unique<Heap>();
    // A limit of 0 or less becomes one byte, too little for any heap. The session then fails to
    // start instead of running without a limit.
    m_heap->limit = static_cast<std::size_t>(m_limits.memoryBytes > 0 ? m_limits.memoryBytes : 1);
    // The Heap's address comes back as the data argument of the allocator functions, so the
    // structure must stay in place for as long as the context lives.
    m_heap->context = duk_create_heap(Allocate, Reallocate, Release, m_heap.get(), Fatal);
    if (m_heap->context == nullptr) {
        FreeHeap();
        error = "JavaScript engine: the heap could not be created";
        return -1;
    }
    return Run(Sandbox, nullptr, 1, error);
}

int CVXScriptDuktape::EndSession(CString& error) {
    (void)error;
    FreeHeap();
    return 0;
}

// Executes one callback under the time limit and turns whatever goes wrong into an error text. On
// success `results` values stay on the stack for the caller to clear. After a script error the
// stack is restored and the session goes on; after a time-out or fatal error the heap is gone, so
// callers must not touch m_heap when this answers -1.
int CVXScriptDuktape::Run(int (*call)(duk_hthread*, void*), void* data, int results,
                          CString& error) {
    if (!m_heap || m_heap->context == nullptr) {
        error = "JavaScript engine: no session";
        return -1;
    }
    duk_context* ctx = m_heap->context;
    CRunTimer timer(m_limits.milliseconds);
    if (!timer.Created()) {
        error = "JavaScript engine: the run timer could not be started";
        return -1;
    }
    // A thread that blocks the timer's signal would never be stopped.
    sigset_t timerOnly;
    sigset_t previous;
    sigemptyset(&timerOnly);
    sigaddset(&timerOnly, kTimerSignal);
    pthread_sigmask(SIG_UNBLOCK, &timerOnly, &previous);
    // Need not be 0: StartSession leaves the one result of Sandbox on the stack, so the next run
    // starts at 1.
    duk_idx_t base = duk_get_top(ctx);
    sigjmp_buf jump;
    int rc = 0;
    const char* thrown = nullptr;
    // Volatile because it is read after a possible jump. rc and thrown are ordinary locals whose
    // values a jump may spoil, so they are read only when outcome is 0, the path without a jump.
    volatile int outcome = 0;
    // The second argument saves the signal mask. A jump out of the handler would otherwise leave
    // the timer's signal blocked, as it is while the handler runs.
    switch (sigsetjmp(jump, 1)) {
    case 0:
        // The target is set before t_armed, since a signal may arrive right after arming and would
        // jump through whatever t_jump holds.
        t_jump = &jump;
        t_pending = 0;
        t_armed = 1;
        rc = duk_safe_call(ctx, call, data, 0, results);
        if (rc != DUK_EXEC_SUCCESS) {
            // The thrown value's text may run script code: still armed.
            thrown = duk_safe_to_string(ctx, base);
        }
        t_armed = 0;
        break;
    case 2:
        outcome = 2;
        break;
    default:
        outcome = 1;
        break;
    }
    // Repeated for all ways out, and done before t_jump is cleared, so a late signal finds the run
    // disarmed.
    t_armed = 0;
    t_jump = nullptr;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (outcome != 0) {
        // The heap is in an unknown state: never let Duktape touch it again.
        m_heap->context = nullptr;
        FreeHeap();
        if (outcome == 2) {
            error = "JavaScript engine: fatal error, the run was abandoned";
        } else {
            error.Format("JavaScript: the script exceeded its time limit of %ld ms",
                         m_limits.milliseconds);
        }
        return -1;
    }
    if (rc != DUK_EXEC_SUCCESS) {
        std::string native;
        // If the text cannot be converted, it is passed on as UTF-8 so that the message is not
        // lost.
        if (thrown != nullptr && ConvertUtf8ToCp1252Html(thrown, native) != TRUE) {
            native = thrown;
        }
        error = thrown ? native.c_str() : "JavaScript: error";
        // thrown points into a string held by this stack slot, so the slot is dropped only after
        // the text has been copied.
        duk_set_top(ctx, base);
        return -1;
    }
    return 0;
}

namespace {

// The engine holds UTF-8; texts here are native (Windows-1252).
std::string EngineText(const CString& native) {
    return Cp1252ToUtf8Whole(
        std::string_view(native.GetString(), static_cast<std::size_t>(native.GetLength())));
}
std::string EngineText(const std::string& native) {
    return Cp1252ToUtf8Whole(native);
}

// A text the engine gives, in the native set; false when it holds a
// character that set lacks.
bool NativeText(const char* utf8, duk_size_t length, std::string& native) {
    return ConvertUtf8ToCp1252(std::string_view(utf8 != nullptr ? utf8 : "", length), native) ==
           TRUE;
}

CString Unconvertible(const CString& name) {
    return "JavaScript: variable " + name + " holds characters that Windows-1252 cannot hold";
}

} // namespace

// Defines or replaces one global. JavaScript gets a date as text, so the variable is a string
// there and reads back as one unless the script assigns a Date.
int CVXScriptDuktape::SetValue(const CString& name, const tagVXScriptValue& value, int declare,
                               CString& error) {
    const std::string text =
        EngineText(value.kind == tagVXScriptValue::Date ? FormatScriptDate(value) : value.text);
    const std::string engineName = EngineText(name);
    Call call{};
    call.name = engineName.data();
    call.nameLength = engineName.size();
    call.text = text.data();
    call.textLength = text.size();
    call.declare = declare;
    call.kind = value.kind == tagVXScriptValue::Date ? tagVXScriptValue::Text : value.kind;
    // JavaScript numbers are doubles, so a large integer can change here: 9007199254740993 becomes
    // 9007199254740992. An unchanged variable still keeps its column exact, because CVXScript
    // compares it with what the engine held.
    call.number =
        value.kind == tagVXScriptValue::Integer ? static_cast<double>(value.integer) : value.number;
    call.boolean = value.boolean;
    if (Run(PutValue, &call, 1, error) != 0) {
        return -1;
    }
    // Removes the filler result. The failure path above needs no such step, since Run has restored
    // the stack or freed the heap.
    duk_set_top(m_heap->context, 0);
    if (call.missing) {
        error = "JavaScript: variable " + name + " is not defined";
        return -1;
    }
    return 0;
}

// Reads one global as a script value. The text is filled for every kind, because a text column is
// written from it even when the variable is a number or boolean; a text that Windows-1252 cannot
// hold therefore fails the read.
int CVXScriptDuktape::GetValue(const CString& name, tagVXScriptValue& value, CString& error) {
    const std::string engineName = EngineText(name);
    Call call{};
    call.name = engineName.data();
    call.nameLength = engineName.size();
    if (Run(FetchValue, &call, 2, error) != 0) {
        return -1;
    }
    duk_context* ctx = m_heap->context;
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    value = tagVXScriptValue{};
    if (!NativeText(text, length, value.text)) {
        duk_set_top(ctx, 0);
        error = Unconvertible(name);
        return -1;
    }
    // Tested before undefined, since a variable that was never made also reads as undefined.
    if (call.missing) {
        value.kind = tagVXScriptValue::Missing;
    } else if (duk_is_undefined(ctx, -2)) {
        value.kind = tagVXScriptValue::Empty;
    } else if (duk_is_null(ctx, -2)) {
        value.kind = tagVXScriptValue::Null;
    } else if (duk_is_boolean(ctx, -2)) {
        value.kind = tagVXScriptValue::Boolean;
        value.boolean = duk_get_boolean(ctx, -2);
        // The number that a numeric column receives for a boolean: 1 for true in JavaScript.
        value.integer = value.boolean ? 1 : 0;
    } else if (duk_is_number(ctx, -2)) {
        value.kind = tagVXScriptValue::Number;
        value.number = duk_get_number(ctx, -2);
    } else {
        // An invalid Date, or one with a year outside 1 to 9999, is given as its text instead.
        // Strings and other objects take the same way.
        value.kind = call.isDate && LocalDate(call.number, value.date) ? tagVXScriptValue::Date
                                                                       : tagVXScriptValue::Text;
    }
    duk_set_top(ctx, 0);
    return 0;
}

int CVXScriptDuktape::SetStringArray(const CString& name, const std::vector<std::string>& values,
                                     int declare, CString& error) {
    return SetArray(name, &values, nullptr, declare, error);
}

int CVXScriptDuktape::SetWordArray(const CString& name, const std::vector<WORD>& values,
                                   int declare, CString& error) {
    return SetArray(name, nullptr, &values, declare, error);
}

// Serves both array setters; the one pointer that is not null names the element type. Strings are
// converted to UTF-8 copies that live until Run has finished, as the Call merely points at them.
int CVXScriptDuktape::SetArray(const CString& name, const std::vector<std::string>* strings,
                               const std::vector<WORD>* words, int declare, CString& error) {
    const std::string engineName = EngineText(name);
    std::vector<std::string> engineStrings;
    if (strings != nullptr) {
        engineStrings.reserve(strings->size());
        for (const std::string& item : *strings) {
            engineStrings.push_back(EngineText(item));
        }
    }
    Call call{};
    call.name = engineName.data();
    call.nameLength = engineName.size();
    call.declare = declare;
    call.strings = strings != nullptr ? &engineStrings : nullptr;
    call.words = words;
    if (Run(PutArray, &call, 1, error) != 0) {
        return -1;
    }
    duk_set_top(m_heap->context, 0);
    if (call.missing) {
        error = "JavaScript: variable " + name + " is not defined";
        return -1;
    }
    return 0;
}

int CVXScriptDuktape::GetStringArray(const CString& name, std::vector<std::string>& values,
                                     CString& error) {
    const std::string engineName = EngineText(name);
    Call call{};
    std::vector<std::string> none;
    call.name = engineName.data();
    call.nameLength = engineName.size();
    // Asks FetchArray for strings; the vector itself stays empty.
    call.strings = &none;
    if (Run(FetchArray, &call, 1, error) != 0) {
        return -1;
    }
    duk_context* ctx = m_heap->context;
    // Cleared before the checks, so a variable that was never made, or that is no array, gives an
    // empty vector.
    values.clear();
    if (call.notArray) {
        duk_set_top(ctx, 0);
        error = "JavaScript: variable " + name + " is not an array";
        return -1;
    }
    if (!call.missing) {
        duk_size_t length = duk_get_length(ctx, -1);
        for (duk_size_t i = 0; i < length; ++i) {
            duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
            duk_size_t size = 0;
            const char* text = duk_get_lstring(ctx, -1, &size);
            std::string native;
            if (!NativeText(text, size, native)) {
                duk_set_top(ctx, 0);
                // Elements converted so far are thrown away, so a failure does not hand back half
                // an array.
                values.clear();
                error = Unconvertible(name);
                return -1;
            }
            values.push_back(std::move(native));
            duk_pop(ctx);
        }
    }
    duk_set_top(ctx, 0);
    return 0;
}

int CVXScriptDuktape::GetWordArray(const CString& name, std::vector<WORD>& values, CString& error) {
    const std::string engineName = EngineText(name);
    Call call{};
    std::vector<WORD> none;
    call.name = engineName.data();
    call.nameLength = engineName.size();
    call.words = &none;
    if (Run(FetchArray, &call, 1, error) != 0) {
        return -1;
    }
    duk_context* ctx = m_heap->context;
    values.clear();
    if (call.notArray || call.badWord) {
        duk_set_top(ctx, 0);
        if (call.notArray) {
            error = "JavaScript: variable " + name + " is not an array";
        } else {
            // badWord counts from 1 and the message from 0: for [1, 2, 70000] badWord is 3 and the
            // message names element 2.
            error.Format("JavaScript: element %d of %s is not a number from 0 to 65535",
                         call.badWord - 1, name.GetString());
        }
        return -1;
    }
    if (!call.missing) {
        duk_size_t length = duk_get_length(ctx, -1);
        for (duk_size_t i = 0; i < length; ++i) {
            duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
            // The cast loses nothing, because FetchArray let through only whole numbers from 0 to
            // 65535.
            values.push_back(static_cast<WORD>(duk_get_number(ctx, -1)));
            duk_pop(ctx);
        }
    }
    duk_set_top(ctx, 0);
    return 0;
}

// Runs the text and maps its outcome to an int. For an expression a boolean gives 1 or 0 and null
// or undefined gives 0, while a number goes through ScriptResultOfNumber. For statements, and
// after a failure, result keeps the caller's value.
int CVXScriptDuktape::Evaluate(const CString& text, int expression, int& result, CString& error) {
    const std::string source = EngineText(text);
    Call call{};
    call.text = source.data();
    call.textLength = source.size();
    call.expression = expression;
    if (Run(RunText, &call, 1, error) != 0) {
        return -1;
    }
    duk_set_top(m_heap->context, 0);
    if (expression) {
        if (call.kind == tagVXScriptValue::Boolean) {
            result = call.boolean ? 1 : 0;
        } else if (call.kind == tagVXScriptValue::Number) {
            result = ScriptResultOfNumber(call.number);
        } else {
            result = 0;
        }
    }
    return 0;
}
