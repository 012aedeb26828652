// The report's charts as SVG made from figures: grey tones and hatching told apart by a legend,
// every value written beside its bar, and a viewBox so that a chart scales to any width and
// prints sharp. Every text given here is escaped (HtmlText.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One period of the yield chart: two shares from 0 to 1, either unknown when no unit counts.
struct YieldPoint
{
    std::string label; // under the bars ("12-14", "15:00")
    std::string key;   // the data-bucket attribute: the period's full name
    std::optional<double> firstAttempt;
    std::optional<double> final;
    std::uint64_t attempts = 0; // written under the label
};

// A bar pair per period: first-attempt yield filled, final yield hatched, each with its
// percentage above it; a 0-100 % axis with grid lines.
std::string YieldChartSvg(const std::vector<YieldPoint>& points, const std::string& title);

// One bar of a horizontal bar chart.
struct CountBar
{
    std::string label;     // left of the bar, shortened to fit; the full text in its tooltip
    double value = 0;      // from 0 to the chart's maximum
    std::string valueText; // written after the bar
    std::string key;       // the data-key attribute
};

// Bars from left to right, one per row, in the order given.
std::string BarChartSvg(const std::vector<CountBar>& bars, double maximum,
                        const std::string& title);
