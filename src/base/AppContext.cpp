#include "base/AppContext.h"

#include <mutex>

namespace base {

namespace {

// Every living context by serial number: a scope puts back only a context that still lives, and a serial is
// never reused (an address may be).
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, AppContext*> live;
    std::uint64_t lastSerial = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

AppContext* Lookup(std::uint64_t serial) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.live.find(serial);
    return it == registry.live.end() ? nullptr : it->second;
}

// A context lives and ends on the thread that runs its app, so this thread's current one cannot end
// elsewhere.
thread_local AppContext* current = nullptr;
thread_local std::uint64_t currentSerial = 0;

void SetCurrent(AppContext* context, std::uint64_t serial) {
    current = context;
    currentSerial = context ? serial : 0;
}

}  // namespace

AppContext::AppContext() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    serial_ = ++registry.lastSerial;
    registry.live.emplace(serial_, this);
}

AppContext::~AppContext() {
    if (current == this) SetCurrent(nullptr, 0);
    // Newest first, like locals: a value made later may refer to one made earlier.
    while (!slots_.empty()) slots_.pop_back();
    index_.clear();
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.live.erase(serial_);
}

AppContext& AppContext::Default() {
    static AppContext context;
    return context;
}

AppContext& AppContext::Current() {
    return current ? *current : Default();
}

void AppContext::MakeCurrent(AppContext& context) {
    SetCurrent(&context, context.serial_);
}

std::size_t AppContext::LiveCount() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.live.size();
}

AppContext::Scope::Scope(AppContext& context) : previous_(currentSerial), entered_(context.serial_) {
    MakeCurrent(context);
}

AppContext::Scope::~Scope() {
    if (currentSerial != entered_) return;  // the block made another context current (or ended this one)
    AppContext* previous = previous_ ? Lookup(previous_) : nullptr;
    SetCurrent(previous, previous_);
}

}  // namespace base
