/*
 * Runs HTTP requests on one background thread through a libcurl multi handle and delivers each
 * result through a MainQueue. Send packs the request into a Transfer and puts it in a
 * mutex-guarded queue. The thread's loop takes it from there, configures it, lets curl drive it
 * and posts the completion. The transfers under way belong to that thread alone until it has been
 * joined, so they need no lock. A shared flag, cleared when the client is destroyed, keeps
 * completions still waiting in the queue from being called.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/MainQueue.h"

namespace platform {

// The comparison is exact and OnHeader stores names in lower case, so ask for "content-type", not
// "Content-Type". Of repeated headers the first is returned; the pointer lasts only as long as the
// headers stay unchanged.
const std::string* HttpResponse::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// "http" or "https" for the URL's scheme; empty for any other.
std::string SchemeOf(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return {};
    std::string scheme = Lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https" ? scheme : std::string();
}

}  // namespace

struct HttpClient::Worker {
    // Kept behind a unique_ptr so that its address never changes: curl holds raw pointers to it
    // and to its request body while the transfer runs.
    struct Transfer {
        HttpRequest request;
        Completion onDone;
        HttpResponse response;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        // Header and body bytes together, summed over redirects too; never reset during a
        // transfer.
        std::size_t bytes = 0;
        std::size_t limit = 0;
        bool tooLarge = false;

        ~Transfer() {
            if (headerList) curl_slist_free_all(headerList);
            if (easy) curl_easy_cleanup(easy);
        }
    };

    Worker(MainQueue& q, Settings s, std::shared_ptr<bool> a)
        : queue(q), settings(s), alive(std::move(a)), multi(curl_multi_init()) {}

    // Runs after Stop has joined the thread, hence no lock. Each handle must leave the multi
    // before clear() frees it, and the multi goes last. Completions of unfinished transfers are
    // not called.
    ~Worker() {
        for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
        pending.clear();
        curl_multi_cleanup(multi);
    }

    void Start() {
        thread = std::thread([this] { Loop(); });
    }

    void Stop() {
        // Set before the wakeup, so that the loop sees it when curl_multi_poll returns instead of
        // sleeping for up to another second.
        stopping = true;
        curl_multi_wakeup(multi);
        if (thread.joinable()) thread.join();
    }

    void Add(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(transfer));
        }
        // If the worker has already emptied the queue but is not yet polling, the wakeup still
        // makes its next poll return at once.
        curl_multi_wakeup(multi);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        t->bytes += n;
        // With a limit of 100, 40 bytes of headers and a 50-byte chunk pass (90), but a further 20
        // make 110 and stop the transfer. The flag lets Complete tell this from other write
        // errors.
        if (t->bytes > t->limit) {
            t->tooLarge = true;
            return 0;  // aborts the transfer
        }
        t->response.body.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        t->bytes += n;
        if (t->bytes > t->limit) {
            t->tooLarge = true;
            return 0;
        }
        std::string_view line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response begins (after a redirect or a 100 Continue): only the last one's headers count.
            t->response.headers.clear();
            return n;
        }
        const size_t colon = line.find(':');
        // Split at the first colon, so "Date: 10:20:30" gives "date" and "10:20:30". The blank
        // line that ends the headers has no colon and is skipped.
        if (colon != std::string_view::npos && colon > 0) {
            t->response.headers.emplace_back(Lower(std::string(line.substr(0, colon))),
                                             Trim(line.substr(colon + 1)));
        }
        return n;
    }

    // Sets up the easy handle; false (with the reason in the response) when the request cannot be sent.
    bool Prepare(Transfer& t) {
        const std::string scheme = SchemeOf(t.request.url);
        if (scheme.empty()) {
            t.response.error = "only http:// and https:// addresses are fetched";
            return false;
        }
        t.easy = curl_easy_init();
        if (!t.easy) {
            t.response.error = "libcurl could not make a transfer";
            return false;
        }
        t.limit = settings.maxResponseBytes;
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect may move to another host or path, never to another scheme (no https -> http).
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, settings.maxRedirects);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
        // Refuses early when the server announces too large a size; a body of unannounced length
        // is caught by the count in OnBody.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxResponseBytes));
        // A proxy from the environment must not capture the loopback addresses of a developer's own server.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

        const std::string& method = t.request.method;
        if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // The body options below already select POST, so only other methods need naming: a PUT
            // with a body goes out as a POST with the method word replaced.
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (!t.request.body.empty() || method == "POST") {
            // curl keeps this pointer rather than a copy, so the body must stay untouched until
            // the transfer ends. The explicit size lets it contain zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        }
        // No "Expect: 100-continue" round trip for the small bodies of a JSON API.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        for (const auto& [name, value] : t.request.headers) {
            t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        return true;
    }

    void Finish(std::unique_ptr<Transfer> t) {
        // Captures no pointer to the Worker, so it may run after the Worker is gone. The flag is a
        // plain bool read when the queue runs this, so the client must be destroyed on that same
        // thread.
        auto deliver = [done = std::move(t->onDone), response = std::move(t->response), a = alive]() mutable {
            if (*a && done) done(std::move(response));
        };
        queue.Post(std::move(deliver));
    }

    void Complete(CURL* easy, CURLcode result) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        // Any complete HTTP exchange counts as received, a 404 included; only transport failures
        // and exceeded limits take the other branch, which also drops partial data.
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.received = true;
            t->response.status = status;
        } else {
            t->response.received = false;
            t->response.status = 0;
            t->response.headers.clear();
            t->response.body.clear();
            if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                t->response.error =
                    "the response is larger than " + std::to_string(settings.maxResponseBytes) + " bytes";
            } else {
                t->response.error = curl_easy_strerror(result);
            }
        }
        Finish(std::move(t));
    }

    void Loop() {
        while (!stopping) {
            std::deque<std::unique_ptr<Transfer>> arrived;
            {
                std::lock_guard lock(mutex);
                // Swapping keeps the lock short: Send never waits for curl's set-up or network
                // work.
                arrived.swap(pending);
            }
            for (auto& t : arrived) {
                if (!Prepare(*t)) {
                    Finish(std::move(t));
                    continue;
                }
                // Read before the move below empties t; the handle is also the key by which
                // Complete finds the transfer.
                CURL* easy = t->easy;
                running.emplace(easy, std::move(t));
                curl_multi_add_handle(multi, easy);
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) Complete(message->easy_handle, message->data.result);
            }
            // Sleeps until a socket is ready, a curl timer is due, a wakeup arrives or a second
            // has passed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    MainQueue& queue;
    const Settings settings;
    std::shared_ptr<bool> alive;
    CURLM* multi;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> pending;                 // guarded by mutex
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;  // the worker's own
};

HttpClient::HttpClient(MainQueue& queue) : HttpClient(queue, Settings{}) {}

HttpClient::HttpClient(MainQueue& queue, Settings settings) : alive_(std::make_shared<bool>(true)) {
    // Must come before the Worker is made, since its constructor already calls curl_multi_init.
    InitCurlOnce();
    worker_ = std::make_shared<Worker>(queue, settings, alive_);
    worker_->Start();
}

HttpClient::~HttpClient() {
    *alive_ = false;
    worker_->Stop();
    worker_.reset();  // what was still under way ends here, on the frame thread
}

// Never calls onDone itself: even a URL refused by Prepare is reported through the queue.
void HttpClient::Send(HttpRequest request, Completion onDone) {
    auto transfer = std::make_unique<Worker::Transfer>();
    transfer->request = std::move(request);
    transfer->onDone = std::move(onDone);
    worker_->Add(std::move(transfer));
}

}  // namespace platform
