// The connection point of the control's event dispinterface: containers
// advise their sinks here and receive FSCommand(command, arguments).
#pragma once

#include "player/flash_interface.h"

#include <utility>
#include <vector>

class CFlashConnectionPoint final : public IConnectionPoint {
public:
    explicit CFlashConnectionPoint(IConnectionPointContainer* container);
    CFlashConnectionPoint(const CFlashConnectionPoint&) = delete;
    CFlashConnectionPoint& operator=(const CFlashConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    // The container is going away: forget it and every sink.
    void Detach();
    void FireFSCommand(const wchar_t* command, const wchar_t* arguments);

private:
    ~CFlashConnectionPoint();

    LONG m_refs = 1;
    IConnectionPointContainer* m_container;  // not held: the container owns us
    std::vector<std::pair<DWORD, IDispatch*>> m_sinks;
    DWORD m_nextCookie = 1;
};

// A one-item enumerator over the control's connection point.
class CFlashEnumConnectionPoints final : public IEnumConnectionPoints {
public:
    CFlashEnumConnectionPoints(IConnectionPoint* point, ULONG position);
    CFlashEnumConnectionPoints(const CFlashEnumConnectionPoints&) = delete;
    CFlashEnumConnectionPoints& operator=(const CFlashEnumConnectionPoints&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumConnectionPoints** copy) override;

private:
    ~CFlashEnumConnectionPoints();

    LONG m_refs = 1;
    IConnectionPoint* m_point;
    ULONG m_position;
};
