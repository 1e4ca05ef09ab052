#pragma once

#include <QtGlobal>

// Dial frequencies from a base frequency and a Doppler shift. The received
// signal sits at base + shift; the uplink is sent at base - shift so that it
// arrives at the base.
class DopplerDial {
public:
    // round((baseMHz + shiftKHz / 1000) * 1e6), halves away from zero.
    static qint64 rxDialHz(double baseMHz, double shiftKHz);
    // round((baseMHz - shiftKHz / 1000) * 1e6), halves away from zero.
    static qint64 txDialHz(double baseMHz, double shiftKHz);
};
