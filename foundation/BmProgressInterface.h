// BmProgressInterface: how long work reports its progress and learns that it must stop; BmNullProgress.
#pragma once

#include <cstdint>

// Positions, ranges and steps are signed 32-bit; percentages are 16-bit.
// Nested work gets its own interface from AcquireSubProgressInterface after
// the holder has set the sub-range that the nested work's range covers.
// The order of the virtual operations is kept as the trackers expect it.
class BmProgressInterface {
public:
    virtual ~BmProgressInterface() = default;
    virtual BmProgressInterface* GetProgressInterface() { return this; }
    virtual const BmProgressInterface* GetProgressInterface() const { return this; }
    virtual void Reserved1() = 0;
    virtual BmProgressInterface* AcquireSubProgressInterface() = 0;
    virtual void RespondToSubProgressPositionChange(BmProgressInterface* pSub, int32_t lOldPosition,
                                                    int32_t lNewPosition, bool bCheck) = 0;
    virtual void StepByPercent(int16_t nPercent) = 0;
    virtual void OffsetPosition(int32_t lOffset) = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void ReleaseAllSubProgressInterfaces() = 0;
    virtual void ReleaseSubProgressInterface(BmProgressInterface* pInterface) = 0;
    virtual void ResetPosition() = 0;
    virtual void StepBy(int32_t lSteps) = 0;
    virtual void StepIt() = 0;
    virtual bool GetIsCancelled() const = 0;
    virtual bool GetShouldContinue() const = 0;
    virtual int32_t GetPosition() const = 0;
    virtual int32_t GetMaximum() const = 0;
    virtual int32_t GetMinimum() const = 0;
    virtual int32_t GetSubrangeMaximum() const = 0;
    virtual int32_t GetSubrangeMinimum() const = 0;
    virtual bool GetIsAborted() const = 0;
    virtual int16_t GetPercentDone() const = 0;
    virtual int32_t GetStep() const = 0;
    virtual bool GetReservedState() const = 0;
    virtual void SetMaximum(int32_t lMaximum) = 0;
    virtual void SetMinimum(int32_t lMinimum) = 0;
    virtual void SetSecondaryText(const char* text) = 0;
    virtual bool SetPercentDone(int16_t nPercent) = 0;
    virtual void SetPosition(int32_t lPosition) = 0;
    virtual void SetProcessText(const char* text) = 0;
    // Sets both ends in the order that keeps minimum < maximum after each call.
    virtual void SetRange(int32_t lMinimum, int32_t lMaximum);
    virtual void SetStep(int32_t lStep) = 0;
    virtual void SetSubrange(int32_t lMinimum, int32_t lMaximum);
    virtual void SetIgnoreSubProgress(bool bIgnore) = 0;
    virtual void SetSubrangeMaximum(int32_t lMaximum) = 0;
    virtual void SetSubrangeMinimum(int32_t lMinimum) = 0;
    virtual void SetProcessTextEx(const char* text, int32_t lUnused) = 0;
    virtual void SetSuper(BmProgressInterface* pSuper) = 0;
};

// For work that runs without anybody watching: reports go nowhere, it never
// stops, and nested work gets this same object.
class BmNullProgress : public BmProgressInterface {
public:
    void Reserved1() override {}
    BmProgressInterface* AcquireSubProgressInterface() override { return this; }
    void RespondToSubProgressPositionChange(BmProgressInterface*, int32_t, int32_t, bool) override {}
    void StepByPercent(int16_t) override {}
    void OffsetPosition(int32_t) override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void ReleaseAllSubProgressInterfaces() override {}
    void ReleaseSubProgressInterface(BmProgressInterface*) override {}
    void ResetPosition() override {}
    void StepBy(int32_t) override {}
    void StepIt() override {}
    bool GetIsCancelled() const override { return false; }
    bool GetShouldContinue() const override { return true; }
    int32_t GetPosition() const override { return GetSubrangeMinimum(); }
    int32_t GetMaximum() const override { return GetMinimum() + 1; }
    int32_t GetMinimum() const override { return 0; }
    int32_t GetSubrangeMaximum() const override { return GetSubrangeMinimum() + 1; }
    int32_t GetSubrangeMinimum() const override { return 0; }
    bool GetIsAborted() const override { return false; }
    int16_t GetPercentDone() const override { return 0; }
    int32_t GetStep() const override { return 1; }
    bool GetReservedState() const override { return false; }
    void SetMaximum(int32_t) override {}
    void SetMinimum(int32_t) override {}
    void SetSecondaryText(const char*) override {}
    bool SetPercentDone(int16_t) override { return true; }
    void SetPosition(int32_t) override {}
    void SetProcessText(const char*) override {}
    void SetStep(int32_t) override {}
    void SetIgnoreSubProgress(bool) override {}
    void SetSubrangeMaximum(int32_t) override {}
    void SetSubrangeMinimum(int32_t) override {}
    void SetProcessTextEx(const char*, int32_t) override {}
    void SetSuper(BmProgressInterface*) override {}
};
