#pragma once

#include "measure/completed_measurement.h"
#include "toolkit/toolkit.h"

#include <string>

// The two result fields, and what assistive technologies say of them.
class ResultFields final : public MeasurementListener {
public:
    ResultFields(TextField& salient, TextField& reentrant);

    // Both texts, or both emptied when the measurement failed.
    void measured(const CompletedMeasurement& measurement) override;
    void showNone();
    // At set-up: the fields are empty as created, and said to hold no measurement.
    void sayNone();
    // The results stay on screen, but no longer belong to what is shown.
    void markPrevious();

private:
    TextField& m_salient;
    TextField& m_reentrant;
    // The unit the results shown were computed in, as spoken ("" while none is shown).
    std::string m_unit;
};

// The results told to the screen reader as they come.
class SpokenResults final : public MeasurementListener {
public:
    explicit SpokenResults(Announcer& announcer) : m_announcer(announcer) {}
    // A failed measurement has said itself through its message.
    void measured(const CompletedMeasurement& measurement) override;

private:
    Announcer& m_announcer;
};
