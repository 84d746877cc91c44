/*
 * Turns the socket's callbacks into numbered pin events for the CycleFinder and marks the
 * addresses reached. Both callbacks end in add(), which compares the chip's counters with those
 * last seen to tell what this event caused. The constructor hooks into socket and clock, and
 * finish() unhooks both.
 */
#include "pc98run/report_recorder.h"

#include "sim/rtl8139_card.h"

namespace pc98run {

ReportRecorder::ReportRecorder(sim::Machine& machine, sim::Socket& socket)
    : machine_(machine), socket_(socket), lines_(socket.lines()), reached_(sim::Rtl8139Card::address_bits + 1) {
    socket.add_observer(this);
    machine.clock().on_interrupt = [this](sim::TimeNs at, sim::TimeNs length) { interrupts_.push_back({at, length}); };
}

ReportRecorder::~ReportRecorder() { finish(); }

void ReportRecorder::finish() {
    // The destructor calls this again, so a second call must do nothing.
    if (!attached_) return;
    attached_ = false;
    socket_.remove_observer(this);
    machine_.clock().on_interrupt = nullptr;
    cycles_.finish(machine_.now());
}

void ReportRecorder::chip_at(const sim::ChipModel&, sim::TimeNs) {}

void ReportRecorder::lines_changed(const sim::SocketLines& lines, sim::TimeNs now) {
    // Marks the address once, as a strobe begins; lines_ must still hold the previous lines here.
    if (!lines.we_n && !lines.ce_n && (lines_.we_n || lines_.ce_n)) reached_[lines.address] = true;
    lines_ = lines;
    add(PinEvent{now, lines, false, {}, 0});
}

void ReportRecorder::chip_sampled(const sim::DataOut& out, sim::TimeNs now) {
    // A sample brings no address, so the last lines seen supply it.
    reached_[lines_.address] = true;
    add(PinEvent{now, lines_, true, out, 0});
}

// Which limits the chip measured with this event: those whose count of
// checks grew since the last.
void ReportRecorder::add(PinEvent event) {
    const sim::ChipReport& report = socket_.chip().report();
    const std::vector<sim::TimingRecord::Seen>& seen = report.timing.seen();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (i == limits_.size()) {
            limits_.push_back(seen[i].limit);
            checks_.push_back(0);
        }
        // Limits past the 32nd get no bit, but their counts are still followed.
        if (seen[i].checks != checks_[i] && i < limits_numbered) event.checked |= uint32_t{1} << i;
        checks_[i] = seen[i].checks;
    }
    // Must precede new_warning_kind, which refers to the event added last.
    cycles_.add(event, report.warnings.total());
    const auto& kinds = report.warnings.counts();
    for (; warning_kinds_ < kinds.size(); ++warning_kinds_) cycles_.new_warning_kind(kinds[warning_kinds_].first);
}

}  // namespace pc98run
