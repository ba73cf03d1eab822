#include "settings/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova::secretstore {
namespace {

const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        "org.kestrova.Secret",
        // Items are found by their attributes alone, also those another tool made.
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* ApplicationAttribute = "kestrova";

Result Failure(Outcome outcome, GError* error)
{
    Result r{outcome, error && error->message ? error->message : ""};
    if (error) g_error_free(error);
    return r;
}

// A D-Bus error that says nobody owns, or can be started for, the service's name.
bool IsMissingService(const GError* error)
{
    if (!error || !g_dbus_error_is_remote_error(error)) return false;
    gchar* name = g_dbus_error_get_remote_error(error);
    const std::string remote = name ? name : "";
    g_free(name);
    return remote == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           remote == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           remote.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0;
}

// One call, shared between the caller and the worker: the caller may leave before the worker
// ends (a service that never answers), so neither owns it alone.
struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Result result;
    GCancellable* cancellable = g_cancellable_new();
    ~Call() { g_object_unref(cancellable); }
};

// Runs `work` on a worker thread and waits at most `timeoutMs` for it. On time-out the call
// is cancelled and left to end by itself.
Result RunBounded(std::function<Result(GCancellable*)> work, int timeoutMs)
{
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        Result r = work(call->cancellable);
        std::lock_guard lock(call->mutex);
        call->result = std::move(r);
        call->finished = true;
        call->done.notify_all();
    }).detach();

    std::unique_lock lock(call->mutex);
    if (call->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return call->finished; }))
        return call->result;
    g_cancellable_cancel(call->cancellable);
    return {Outcome::TimedOut, {}};
}

} // namespace

namespace {

// The service and its default collection, or the reason there are none. With `unlock`, a
// locked collection is unlocked when the service allows (it may ask the user).
Result OpenCollection(GCancellable* cancellable, bool unlock)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (!bus) return Failure(Outcome::NoBus, error);
    g_object_unref(bus);

    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    if (!service)
        return Failure(IsMissingService(error) ? Outcome::NoService : Outcome::Failed, error);

    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    if (!collection) {
        g_object_unref(service);
        if (error)
            return Failure(IsMissingService(error) ? Outcome::NoService : Outcome::Failed, error);
        return {Outcome::NoKeyring, {}};
    }

    Result r;
    if (secret_collection_get_locked(collection)) {
        r = {Outcome::Locked, {}};
        if (unlock) {
            GList* objects = g_list_append(nullptr, collection);
            GList* unlocked = nullptr;
            secret_service_unlock_sync(service, objects, cancellable, &unlocked, &error);
            if (unlocked)
                r = {};
            else if (error)
                r.detail = error->message ? error->message : "";
            g_list_free_full(unlocked, g_object_unref);
            g_list_free(objects);
            if (error) g_error_free(error);
        }
    }
    g_object_unref(collection);
    g_object_unref(service);
    return r;
}

} // namespace

Result Open(int timeoutMs)
{
    return RunBounded([](GCancellable* cancellable) { return OpenCollection(cancellable, false); },
                      timeoutMs);
}

Result Unlock(int timeoutMs)
{
    return RunBounded([](GCancellable* cancellable) { return OpenCollection(cancellable, true); },
                      timeoutMs);
}

Result Lookup(const std::string& key, std::string* value, bool* found, int timeoutMs)
{
    auto text = std::make_shared<std::string>();
    auto present = std::make_shared<bool>(false);
    Result r = RunBounded(
        [key, text, present](GCancellable* cancellable) -> Result {
            GError* error = nullptr;
            gchar* password =
                secret_password_lookup_sync(Schema(), cancellable, &error, "application",
                                            ApplicationAttribute, "key", key.c_str(), nullptr);
            if (error) {
                if (password) secret_password_free(password);
                return Failure(Outcome::Failed, error);
            }
            if (password) {
                *text = password;
                *present = true;
                secret_password_free(password);
            }
            return {};
        },
        timeoutMs);
    // After a time-out the worker may still write into its copies; these are only read once
    // it has finished.
    if (r.ok()) {
        *value = *text;
        *found = *present;
    }
    return r;
}

Result Store(const std::string& key, const std::string& label, const std::string& value,
             int timeoutMs)
{
    return RunBounded(
        [key, label, value](GCancellable* cancellable) -> Result {
            GError* error = nullptr;
            // An item with these attributes but another schema (made by another tool) would
            // stay beside the new one: it goes first.
            secret_password_clear_sync(Schema(), cancellable, &error, "application",
                                       ApplicationAttribute, "key", key.c_str(), nullptr);
            if (error) return Failure(Outcome::Failed, error);
            if (!secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            value.c_str(), cancellable, &error, "application",
                                            ApplicationAttribute, "key", key.c_str(), nullptr))
                return Failure(Outcome::Failed, error);
            return {};
        },
        timeoutMs);
}

Result Clear(const std::string& key, int timeoutMs)
{
    return RunBounded(
        [key](GCancellable* cancellable) -> Result {
            GError* error = nullptr;
            secret_password_clear_sync(Schema(), cancellable, &error, "application",
                                       ApplicationAttribute, "key", key.c_str(), nullptr);
            if (error) return Failure(Outcome::Failed, error);
            return {};
        },
        timeoutMs);
}

} // namespace kestrova::secretstore
