#pragma once
// SGP4/SDP4 orbit propagation of NORAD general-perturbations mean elements,
// in the revised form of 2006 (with the Lyddane choice, the deep-space
// resonance integrator restarted from epoch, and error codes), with the
// WGS-72 gravity constants that the element sets are fitted with.
//
// CSgp4 is built once from an element set and is then immutable: Propagate
// is const, keeps no hidden state between calls and may run on any number of
// threads at once. Every failure comes back as an ESgp4Error value; no call
// throws, and no NaN is handed out with a status of None.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GeoMath.h"

namespace orbit {

// WGS-72 constants of the propagator.
using geo::kEarthRadiusKm;
inline constexpr double kMuKm3PerS2 = 398600.8;
inline constexpr double kJ2 = 0.001082616;
inline constexpr double kJ3 = -0.00000253881;
inline constexpr double kJ4 = -0.00000165597;
using geo::kDegToRad;
using geo::kPi;
using geo::kTwoPi;
inline constexpr double kMinutesPerDay = 1440.0;

enum class ESgp4Error : int {
    None = 0,
    MeanEccentricity = 1,      // mean eccentricity outside [-0.001, 1)
    MeanMotion = 2,            // mean motion not above 0
    PerturbedEccentricity = 3, // eccentricity with periodics outside [0, 1]
    SemiLatusRectum = 4,       // semi-latus rectum below 0
    Decayed = 6,               // radius below one Earth radius
    BadElements = 10,          // the element set itself is unusable (see Init)
    NotInitialised = 11,
};

// A short English text for an error code ("decayed", ...).
const char* Sgp4ErrorText(ESgp4Error eError);

// One mean element set in the units of a two-line element set.
struct COrbitElements {
    int nCatalogNumber = 0;
    int nEpochYear = 0;           // four digits
    double dEpochDay = 0.0;       // day of year, 1.0 = 1 January 00:00 UTC
    double dMeanMotionDot = 0.0;  // first derivative / 2, rev/day^2
    double dMeanMotionDdot = 0.0; // second derivative / 6, rev/day^3
    double dBstar = 0.0;          // 1 / Earth radii
    double dInclinationDeg = 0.0;
    double dRaanDeg = 0.0;
    double dEccentricity = 0.0;
    double dArgPerigeeDeg = 0.0;
    double dMeanAnomalyDeg = 0.0;
    double dMeanMotionRevPerDay = 0.0;
};

// Parses the two lines of a two-line element set (columns as published; the
// checksums are not checked). False with a reason for a line that is too
// short or a field that is not a finite number; the catalogue number and the
// epoch year take digits only (no sign, point or exponent), and the epoch day
// runs from 1.0 to under 367.0.
bool ParseTwoLineElements(std::string_view strLine1, std::string_view strLine2, COrbitElements& elements,
                          std::string* pstrError = nullptr);

// Greenwich mean sidereal time (IAU 1982) of a Julian date, radians in [0, 2 pi).
double GreenwichSiderealRad(double dJd);

// The Julian date (UTC) of an element-set epoch.
double EpochJulianDate(int nYear, double dDayOfYear);

// A position and velocity in the true-equator, mean-equinox (TEME) frame.
struct CEciState {
    double dPosKm[3] = {0.0, 0.0, 0.0};
    double dVelKmPerS[3] = {0.0, 0.0, 0.0};
};

// Long-period (solar or lunar) coefficients of the deep-space propagation,
// with the body's mean anomaly at epoch.
struct CLunisolarPeriodics {
    double e2 = 0, e3 = 0, i2 = 0, i3 = 0, l2 = 0, l3 = 0, l4 = 0, gh2 = 0, gh3 = 0, gh4 = 0, h2 = 0, h3 = 0;
    double zm0 = 0;
};

class CSgp4 {
public:
    CSgp4() = default;

    // Builds the propagator. Elements with a mean motion not above 0, an
    // eccentricity outside [0, 1), a month/day epoch before 1957 or a first
    // propagation at epoch that fails give an error and leave the object
    // unusable (Propagate then returns NotInitialised).
    ESgp4Error Init(const COrbitElements& elements);

    // State at dMinutes after epoch (negative before epoch). With an error the
    // state must not be used: it is left untouched or partly written, except
    // with Decayed, where it holds the sub-surface state computed.
    ESgp4Error Propagate(double dMinutes, CEciState& state) const noexcept;

    bool IsValid() const { return m_bValid; }
    bool IsDeepSpace() const { return m_bDeepSpace; }
    double GetEpochJulianDate() const { return m_dEpochJd; }
    // Un-Kozai'd mean motion at epoch, radians per minute.
    double GetMeanMotionRadPerMin() const { return m_dNo; }
    ESgp4Error GetInitError() const { return m_eInitError; }

private:
    struct CDeepSpace;
    ESgp4Error PropagateInternal(double t, CEciState& state) const noexcept;
    void InitDeepSpace(double dEpoch1950, double dXpidot, double dEccsq);
    void ResonanceRates(double xli, double xni, double atime, double& xndt, double& xldot,
                        double& xnddt) const noexcept;
    void DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                     double& nm) const noexcept;
    void DeepPeriodic(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp, double& sinip,
                      double& cosip) const noexcept;

    bool m_bValid = false;
    bool m_bDeepSpace = false;
    bool m_bSimple = false;
    ESgp4Error m_eInitError = ESgp4Error::NotInitialised;
    double m_dEpochJd = 0.0;

    // Elements at epoch (radians, radians per minute).
    double m_dBstar = 0, m_dEcco = 0, m_dArgpo = 0, m_dInclo = 0, m_dMo = 0, m_dNo = 0, m_dNodeo = 0;
    // Near-Earth coefficients.
    double m_dAo = 0, m_dAoPow = 0; // semi-major axis (Earth radii); (xke / no)^(2/3)
    double m_dCon41 = 0, m_dCc1 = 0, m_dCc4 = 0, m_dCc5 = 0, m_dD2 = 0, m_dD3 = 0, m_dD4 = 0;
    double m_dDelmo = 0, m_dEta = 0, m_dArgpdot = 0, m_dOmgcof = 0, m_dSinmao = 0;
    double m_dT2cof = 0, m_dT3cof = 0, m_dT4cof = 0, m_dT5cof = 0, m_dX1mth2 = 0, m_dX7thm1 = 0;
    double m_dMdot = 0, m_dNodedot = 0, m_dXlcof = 0, m_dXmcof = 0, m_dNodecf = 0, m_dAycof = 0;
    double m_dGsto = 0;
    double m_dSinio = 0, m_dCosio = 1;

    struct CResonanceStep {
        double xli, xni, xndt, xldot, xnddt;
    };
    // Deep-space coefficients (used only when m_bDeepSpace).
    struct CDeepSpace {
        int nIrez = 0;
        CLunisolarPeriodics sun, moon;
        double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0;
        double d5220 = 0, d5232 = 0, d5421 = 0, d5433 = 0;
        double dedt = 0, didt = 0, dmdt = 0, dnodt = 0, domdt = 0;
        double del1 = 0, del2 = 0, del3 = 0, xfact = 0, xlamo = 0;
        // Resonance integrator states and rates after 0, 1, 2, ... steps.
        std::vector<CResonanceStep> aStepsFwd, aStepsBwd;
    } m_ds;
    static constexpr int kResonanceSteps = 120;
};

} // namespace orbit
