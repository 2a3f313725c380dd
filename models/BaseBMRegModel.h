// BaseBMRegModel: the worker object of one segmented-regression fit, with its segmented-line helpers.
#pragma once

#include <cstdint>

#include "foundation/BmMatrix.h"
#include "foundation/BmString.h"
#include "foundation/BmUnitTestRecorder.h"
#include "foundation/OneDimensionArray.h"
#include "models/BaseBMRegModel_FittingData.h"
#include "models/BaseBMRegModel_ModelInfo.h"
#include "models/BaseBMRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

// A fitted segmented line: intercept b0, slope b1 before the first bendmark,
// bendmark locations tau(1..k) and slope changes delta(1..k). Its value at x
// is b0 + b1 x + sum of delta(i) (x - tau(i)) over the i with x > tau(i)
// (strictly: a bendmark at x itself adds nothing).
//
// The only state is whether the fitting operations record unit-test files and
// where; the object is cheap to make for a single call.
class BaseBMRegModel {
public:
    BaseBMRegModel() { _initToDefault(); }
    // Nothing copies a fitting object; a copy starts with recording off.
    BaseBMRegModel(const BaseBMRegModel&) { _initToDefault(); }
    ~BaseBMRegModel() { _release_AllocatedStorage(); }

    // Leaves the target's unit-test settings as they are.
    BaseBMRegModel& operator=(const BaseBMRegModel&) { return *this; }

    void _initToDefault() { bUnitTest = false; }
    void _delete_Pointer() {}
    void _release_AllocatedStorage() { _delete_Pointer(); }

    // The line's value at x; the sum runs over every row of cvTau.
    static double evaluateSegmentedLine(const ColumnVector& cvTau, const ColumnVector& cvDelta, double b0, double b1,
                                        double x);
    // Fitted values of group g (1-based) at the points cvX, from a coefficient
    // vector laid out as intercept(s), common slope (entry lMBETA), slope
    // changes; only the first rows(cvTau) changes are read, so a trailing
    // jump coefficient is ignored. With lMBETA 2 every group has intercept 1.
    static ColumnVector predictGroup(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta, int32_t lMBETA,
                                     int32_t g, const ColumnVector& cvX);
    // Empties the result, then stacks the array's vectors in array order.
    static void concatenateVectors(ColumnVector& result, const OneDimensionArray<ColumnVector>& vectors);
    // a(i) - b(i) over the rows of a.
    static ColumnVector subtractVectors(const ColumnVector& a, const ColumnVector& b);
    // The fitted value at x of group g with its normal-theory test and
    // interval at the level: estimate, SE, statistic, p-value, lower, upper,
    // rejection flag, degrees of freedom (0), level.
    static ColumnVector predictWithConfidence(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                              int32_t lMBETA, int32_t g, double level, const Matrix& mCovBeta,
                                              double x);
    // As predictWithConfidence, with s, the standard deviation of one
    // observation, added to the standard error in quadrature.
    static ColumnVector predictWithPredictionInterval(const ColumnVector& cvTau, const ColumnVector& cvBetaDelta,
                                                      int32_t lMBETA, int32_t g, double level,
                                                      const Matrix& mCovBeta, double x, double s);
    // The line at x plus a normal error of standard deviation sigma; one draw.
    static double simulateObservation(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                      const ColumnVector& cvDelta, double b0, double b1, double sigma, double x);
    // simulateObservation for every row of cvX in order.
    static ColumnVector simulateSeries(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                       const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                       const ColumnVector& cvX);

    // One simulated data set: the line at every X plus errors drawn in the
    // whitened scale and turned back by mBackTransform (n x n). Methods:
    //   "Simulating": u = standard normal quantile of one uniform draw, e = (sigma B) u;
    //   "SimulatingQuantile": u = type-7 quantile of the sorted errors at one draw, e = B u;
    //   "SimulatingEmpiricalCDF", "SimulatingEmpiricalCDFConnectedLines": u from the
    //     extended sample Q (the sorted errors with one tail point added at each
    //     end): interval j = floor((m+1) U) + 1, u = Q(j) + f (Q(j+1) - Q(j)) with
    //     f = (m+1) U - (j-1) in [0, 1), or, for "SimulatingEmpiricalCDF" with
    //     lEmpiricalQuantileMethod 1, f = a second uniform draw; e = B u.
    // cvSqrtWErrorsOrig must be sorted ascending; it and the quartiles are not
    // read by "Simulating", sigma only by it. The extended sample is built once
    // per data set. With bUnitTest set, lSimIndex, the extended sample (cvObs),
    // the result (cvY) and the errors (cvErrors) go to the recorder.
    ColumnVector simulateResampledY(ClassesRandomFuns::RandomZeroToOne& generator, const ColumnVector& cvTau,
                                    const ColumnVector& cvDelta, double b0, double b1, double sigma,
                                    const Matrix& mBackTransform, const ColumnVector& cvX,
                                    const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra, double dLowerQuadra,
                                    int32_t lEmpiricalQuantileMethod, int32_t lSimIndex, UnitTestLineList* recorder,
                                    const BmString& strResamplingMethod) const;

    // The extended sample of the empirical methods: m + 2 values, the sorted
    // errors in rows 2..m+1, and the tail points med -/+ 5.189 MAD, or the
    // extreme error -/+ 2R/m when an error lies beyond that bound.
    static ColumnVector buildExtendedSample(const ColumnVector& cvSqrtWErrorsOrig, double dUpperQuadra,
                                            double dLowerQuadra);

    bool bUnitTest = false;
    BmString strUnitTestFolder;
    BmString strUnitTestName;
};
