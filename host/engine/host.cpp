// host.cpp -- opening and closing the host, loading the module, and the
// host calls into it.
#include "host/engine/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "host/channels/channels.h"
#include "host/channels/line.h"
#include "host/engine/call.h"
#include "host/engine/write_back.h"
#include "host/mail/mail_requests.h"
#include "host/mail/mailbase.h"
#include "host/messages/catalogue.h"
#include "host/services/agent.h"
#include "host/services/change_log.h"
#include "host/services/classes.h"
#include "host/services/registration.h"
#include "host/storage/accounts.h"
#include "host/storage/database.h"

namespace host {
namespace {
void* library = nullptr;
bool started = false;
std::vector<mail::Finished> finished_at_open;

// The status that asks the host to re-log the user (dfsthn).
constexpr int kRelogStatus = 241;

// Leaves the module: the user is back at the host.
void back_at_host(int channel) {
  channels::at(channel).record.channel_state = CHANNEL_ONLINE;
  report({.kind = Event::Kind::exit, .channel = channel});
}

// Runs the module's input routine as one host call on CHANNEL with LINE as
// the typed line; ENTERING first puts the channel in the module at substate
// 0.  A result of 0 takes the user back to the host.
int run_input(int channel, std::string_view line, bool entering) {
  struct module* m = services::registered_module();
  if (m == nullptr || m->on_input == nullptr || !channels::valid(channel)) return 0;
  return run_call(channel, Caller::user,
                  [m, channel, line, entering] {
                    if (entering) {
                      usrptr->substate = 0;
                      usrptr->channel_state = CHANNEL_IN_MODULE;
                    }
                    channels::set_line(line);
                    int result = m->on_input();
                    if (result == 0 && channels::at(channel).in_use) back_at_host(channel);
                    return result;
                  })
      .result;
}

// Delivers status CODE to CHANNEL's status routine as one host call; with
// FROM_QUEUE the status is the oldest queued one, taken off the queue inside
// the call, so that a call that is undone leaves it queued to be retried.
void run_status(int channel, int code, bool from_queue) {
  struct module* m = services::registered_module();
  run_call(channel, Caller::user, [m, channel, code, from_queue] {
    if (from_queue) channels::status_queue().pop_front();
    status = code;
    if (m != nullptr && m->on_status != nullptr) {
      m->on_status();
    } else {
      dfsthn();
    }
    settle_departure(channel);
    return 1;
  });
}

// Makes the write-backs a stop left in the journal of DATABASE, in one
// transaction.
Status apply_stored_write_backs(const std::filesystem::path& database) {
  Status s = storage::run_in_transaction(apply_journal);
  if (s.ok()) return s;
  return Status::Error("cannot make the write-backs of the journal in " + database.string() + ": " + s.message());
}
}  // namespace

Status open(const Settings& settings, EventSink& events, const std::function<Status()>& fill_new) {
  set_settings(settings);
  exchange_event_sink(&events);
  std::error_code ec;
  std::filesystem::create_directories(settings.data_dir, ec);
  if (ec) return Status::Error("cannot create " + settings.data_dir.string() + ": " + ec.message());
  const std::filesystem::path database = settings.data_dir / "board.db";
  storage::set_wal_limit(settings.wal_limit);
  Status s = storage::open_database(database, settings.synchronous, fill_new, settings.open_check);
  if (!s.ok()) return s;
  // Nobody is on line yet: the channels of an earlier open are forgotten
  // before the journal's write-backs are made.
  channels::reset(settings.nterms);
  s = apply_stored_write_backs(database);
  if (!s.ok()) return s;
  s = services::load_classes();
  if (!s.ok()) return s;
  messages::configure(settings.message_dir, settings.probe, settings.options);
  services::clear_registrations();
  finished_at_open.clear();
  s = mail::finish_interrupted_requests(&finished_at_open);
  if (!s.ok()) {
    storage::close_database();
    return Status::Error("cannot finish the mail forwarding left from the last run: " + s.message());
  }
  // Change log entries a stop kept from their file.
  services::write_change_log();
  return Status::Ok();
}

const std::vector<mail::Finished>& forwarding_finished_at_open() { return finished_at_open; }

void close() {
  storage::close_database();
  // The registrations point into the module's library: forgotten first.
  services::clear_registrations();
  if (library != nullptr) dlclose(library);
  library = nullptr;
  started = false;
}

Status load_module(const std::filesystem::path& path) {
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Status::Error(std::string("cannot load module: ") + dlerror());
  auto entry = reinterpret_cast<void (*)(void)>(dlsym(library, "_init__vidirero"));
  if (entry == nullptr) return Status::Error("the module has no entry _init__vidirero");
  const CallOutcome init = run_call(0, Caller::nobody, [entry] {
    entry();
    return 1;
  });
  if (!init.saved) return Status::Error("the module's start-up could not be saved (see the console)");
  started = true;
  return Status::Ok();
}

void shutdown_module() {
  struct module* m = services::registered_module();
  if (m == nullptr || m->on_shutdown == nullptr || !started) return;
  run_call(0, Caller::nobody, [m] {
    // Forwardings cut short by the shutdown are finished at the next start.
    mail::set_keep_unfinished(true);
    m->on_shutdown();
    mail::set_keep_unfinished(false);
    return 1;
  });
  started = false;
}

int enter_module(int channel) { return run_input(channel, "", true); }

int send_line(int channel, std::string_view line) { return run_input(channel, line, false); }

void deliver_status(int channel, int code) {
  if (channels::valid(channel)) run_status(channel, code, false);
}

bool deliver_next_status() {
  auto& queue = channels::status_queue();
  if (queue.empty()) return false;
  const channels::QueuedStatus next = queue.front();
  if (channels::valid(next.channel)) {
    run_status(next.channel, next.code, true);
  } else {
    queue.pop_front();
  }
  return true;
}

size_t queued_statuses() { return channels::status_queue().size(); }

namespace {
int agent_call(int channel, std::string_view name, bool* answered,
               const std::function<int(struct agent*, agentreq*)>& handler) {
  struct agent* a = services::registered_agent();
  agentreq request{std::string(name), false};
  int result = 0;
  if (a != nullptr && channels::valid(channel)) {
    const CallOutcome outcome = run_call(channel, Caller::client, [&] {
      services::set_current_request(&request);
      int r = handler(a, &request);
      services::set_current_request(nullptr);
      return r;
    });
    result = outcome.result;
    // An undone request was answered with a rejection.
    if (!outcome.saved) request.answered = true;
  }
  if (answered != nullptr) *answered = request.answered;
  return result;
}
}  // namespace

int agent_read(int channel, std::string_view name, bool* answered) {
  return agent_call(channel, name, answered,
                    [](struct agent* a, agentreq* request) { return a->read != nullptr ? a->read(0, request) : 0; });
}

int agent_write(int channel, std::string_view name, std::string_view body, bool* answered) {
  return agent_call(channel, name, answered, [body](struct agent* a, agentreq* request) {
    if (a->write == nullptr) return 0;
    std::string copy(body);  // the handler may write into the body
    uint16_t length = static_cast<uint16_t>(std::min<size_t>(copy.size(), 0xffff));
    return a->write(request, length, copy.data());
  });
}

bool channel_in_use(int channel) { return channels::valid(channel) && channels::at(channel).in_use; }

int channel_of(std::string_view handle) {
  std::string h(handle);
  for (int n = 0; n < nterms; ++n) {
    if (channels::at(n).in_use && sameas(channels::at(n).account.handle, h.c_str())) return n;
  }
  return -1;
}

void set_refuse_inject(int channel, bool on) {
  if (channels::valid(channel)) channels::at(channel).refuse_inject = on;
}

namespace {
int within_table(int channel) { return std::clamp(channel, 0, MAX_CHANNELS - 1); }
}  // namespace

const usracc& account_on(int channel) { return channels::at(within_table(channel)).account; }

const user& record_on(int channel) { return channels::at(within_table(channel)).record; }

std::string handle_on(int channel) {
  const usracc& account = account_on(channel);
  return std::string(account.handle, strnlen(account.handle, HANDLE_SIZE));
}

bool handle_replaced_on(int channel) {
  return channel_in_use(channel) && storage::retired_by_change(account_on(channel));
}

bool statuses_queued_for(int channel) { return channels::has_statuses(channel); }

void set_channel_flags(int channel, uint32_t flags) { channels::at(within_table(channel)).record.flags = flags; }

}  // namespace host

void dfsthn(void) {
  if (status == host::kRelogStatus) host::depart(usrnum, true);
}
