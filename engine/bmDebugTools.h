// bmDebugTools: developer aids that render matrices and vectors as text for the debug channel or a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/BmMatrix.h"

// Receives each text whole, in order. The default writes it to the standard
// error stream in one call.
using DebugTextSink = std::function<void(const std::string&)>;
void DebugOutput(const std::string& text);

// Separator: a tab when bUseTabs, else ", ". Doubles in fixed point with 20 or
// 9 decimals as each member says, in the C locale. A non-empty title gives the
// header "title [rows, columns]" (a vector: "title [length]").
void Debug_Matrix(bool bUseTabs, const std::string& title, const std::string& prefix, const Matrix& m,
                  const DebugTextSink& sink = DebugOutput);
void Debug_Matrix(bool bUseTabs, const std::string& title, const std::string& prefix, const SymmetricMatrix& m,
                  const DebugTextSink& sink = DebugOutput);
void Debug_Matrix_Diagonal(bool bUseTabs, const std::string& title, const std::string& prefix, const Matrix& m,
                           const DebugTextSink& sink = DebugOutput);
void Debug_RowVector(bool bUseTabs, const std::string& title, const RowVector& v,
                     const DebugTextSink& sink = DebugOutput);
void Debug_ColumnVector(bool bUseTabs, const std::string& title, const ColumnVector& v,
                        const DebugTextSink& sink = DebugOutput);
void Debug_ColumnVectorWrapped(bool bUseTabs, const std::string& title, const ColumnVector& v,
                               const DebugTextSink& sink = DebugOutput);
void Debug_ColumnVectorVert(bool bUseTabs, const std::string& title, const ColumnVector& v,
                            const DebugTextSink& sink = DebugOutput);
std::string Get_Debug_ColumnVectorText(bool bUseTabs, const std::string& title, const ColumnVector& v);
std::string Get_Debug_ColumnVectorString(bool bUseTabs, const ColumnVector& v);
std::string Get_Debug_DoubleVectorString(bool bUseTabs, const std::vector<double>& v);
void Debug_TimingStart(const std::string& label, const DebugTextSink& sink = DebugOutput);
void Debug_TimingEnd(const std::string& label, const DebugTextSink& sink = DebugOutput);
void Debug_Line(const std::string& text, const DebugTextSink& sink = DebugOutput);
bool GetGlobalFlag();
void SetGlobalFlag(bool b);
// Text files; a file that cannot be created gives "Unable to open file" on
// standard output and nothing else.
void OutputMatrix(const Matrix& m, bool bUseTabs, const std::string& fileName);
void OutputTables(const std::string& fileName, const std::vector<std::vector<std::vector<double>>>& tables);

// The banner texts, for a given clock time "HH:MM:SS".
std::string Debug_TimingStartText(const std::string& label, const std::string& clock);
std::string Debug_TimingEndText(const std::string& label, const std::string& clock);
