// The calculator base: column lists, binding, XML form (checked with
// xmllint), reading elements written by hand, cloning, tags, and rows
// outside what a kind computed.
#include <gtest/gtest.h>

#include <cmath>

#include "TableHolder.h"
#include "Xmllint.h"
#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// A kind with two inputs and one output that keeps one value per row: the
// sum of its inputs, computed in Initialize.
class SumCalculator : public Calculator {
public:
    // The order inside the lists sets the column numbers used everywhere else: input 0 is the
    // first addend, input 1 the second, output 0 the sum. Descriptions and property names must
    // stay in step.
    SumCalculator() {
        inputColumnDescriptions_ = {"First addend", "Second addend"};
        inputColumnPropertyNames_ = {"InputFirstColumnName", "InputSecondColumnName"};
        outputColumnDescriptions_ = {"Sum"};
        outputColumnPropertyNames_ = {"OutputSumColumnName"};
        // Runs after the lists are filled. A new object then has two empty input names, one empty
        // output name and input indices of -1, which ListsAndDefaults checks.
        InitializeColumnArrays();
    }
    std::string getInputFirstColumnName() const { return InputColumnName(0); }
    void setInputFirstColumnName(const std::string& name) { SetInputColumnName(0, name); }
    void setInputSecondColumnName(const std::string& name) { SetInputColumnName(1, name); }
    void setOutputSumColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    std::string getFriendlyName() const override { return "Sum Calculator"; }
    // Recomputes everything from the holder, so it can be called again after the table has grown
    // or with another holder. Old sums and statistics are dropped before the early return, so
    // nothing from an earlier holder survives when an input is not found.
    void Initialize(const DataColumnHolder* holder) override {
        Calculator::Initialize(holder);
        sums_.clear();
        statistics_.Reset();
        // The base call has just bound the names to indices, and -1 marks an input the holder does
        // not have. Leaving here keeps sums_ empty, so row lookups answer NaN.
        if (inputColumnIndices_[0] < 0 || inputColumnIndices_[1] < 0) {
            return;
        }
        for (int row = 0; row < holder->getRowCount(); ++row) {
            // One value is pushed for each row from 0 up, so the position in sums_ is the row
            // number.
            sums_.push_back(holder->GetRawDataValueAtRowIndex(row, inputColumnIndices_[0]) +
                            holder->GetRawDataValueAtRowIndex(row, inputColumnIndices_[1]));
            // The handler is given the value but no row number, so it has to be called once per
            // row, in row order, for the rows at minimum and maximum to be right.
            statistics_.ValueAdded(sums_.back());
        }
    }
    // Reads only the stored sums and ignores the holder, so rows added later stay NaN until the
    // next Initialize. The output index is ignored too, as there is just one output.
    double GetValueAtRowIndex(const DataColumnHolder*, int row, int) override { return ValueAt(sums_, row); }
    // The new object has empty column names and no sums; names have to be set or read with
    // DeSerialize before it can bind.
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<SumCalculator>(); }
    double GetMin(const DataColumnHolder*, int) const override { return statistics_.GetMin(); }
    double GetMax(const DataColumnHolder*, int) const override { return statistics_.GetMax(); }
    int GetRowAtMin(const DataColumnHolder*, int) const override { return statistics_.GetRowAtMin(); }
    int GetRowAtMax(const DataColumnHolder*, int) const override { return statistics_.GetRowAtMax(); }
    double GetAverage(const DataColumnHolder*, int) const override { return statistics_.GetAverage(); }
    std::string getXmlNodeName() const override { return "SumCalculator"; }
    std::string getDescription() const override { return "Adds two columns."; }

private:
    // One sum per row of the holder last given to Initialize; empty before that or when an input
    // was missing.
    std::vector<double> sums_;
    // Covers the same rows as sums_, so both are cleared and filled together.
    MinMaxAvgHandler statistics_;
};

// Names are set but nothing is bound yet: the caller still has to call Initialize with a holder.
std::shared_ptr<SumCalculator> MakeSum() {
    auto sum = std::make_shared<SumCalculator>();
    sum->setInputFirstColumnName("Speed");
    sum->setInputSecondColumnName("Wind");
    sum->setOutputSumColumnName("Air Speed");
    return sum;
}

TEST(CalculatorTest, ListsAndDefaults) {
    SumCalculator sum;
    EXPECT_EQ(sum.getInputColumnNames(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(sum.getInputColumnIndices(), (std::vector<int>{-1, -1}));
    EXPECT_EQ(sum.getOutputColumnNames(), (std::vector<std::string>{""}));
    EXPECT_EQ(sum.getInputColumnDescriptions().size(), 2u);
    EXPECT_EQ(sum.getOutputColumnPropertyNames()[0], "OutputSumColumnName");
    EXPECT_FALSE(sum.getShouldPromptForInfo());
    // Required names and the tag come from the names alone, so they are checked without
    // Initialize.
    EXPECT_EQ(MakeSum()->getRequiredColumnNames(), (std::vector<std::string>{"Speed", "Wind"}));
    EXPECT_EQ(MakeSum()->getTag(), "Sum Calculator (\"Speed\",\"Wind\" --> \"Air Speed\")");
}

TEST(CalculatorTest, BindsComputesAndAnswersNaNOutsideItsRows) {
    testing::TableHolder table;
    table.AddColumn(std::make_shared<RawColumn>("Time", 0));
    // The case differs from the "Speed" and "Wind" that MakeSum sets; the indices 1 and 2 expected
    // below show that binding ignores case.
    table.AddColumn(std::make_shared<RawColumn>("SPEED", 1));
    table.AddColumn(std::make_shared<RawColumn>("wind", 2));
    auto sum = MakeSum();
    // The column shares this calculator object, so a later sum->Initialize shows up in what the
    // table returns for column 3.
    table.AddColumn(std::make_shared<CalculatedColumn>("Air Speed", sum, 0));
    table.AddRow({0, 10, 1});
    table.AddRow({1, 20, -2});

    sum->Initialize(&table);
    EXPECT_EQ(sum->getInputColumnIndices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(table.GetRawDataValueAtRowIndex(1, 3), 18);
    EXPECT_EQ(table.GetMaxDataValue(3), 18);
    // The sums are 10 + 1 = 11 and 20 - 2 = 18, and their mean is 14.5.
    EXPECT_EQ(table.GetAverageDataValue(3), 14.5);
    // Negative rows and rows past the last Initialize's count are NaN (the
    // holder shows 0), also after the table grew.
    table.AddRow({2, 30, 3});
    // Row 2 is now in the table but has no stored sum, while row 3 is past the end of both.
    for (int row : {-1, 2, 3, 1000000}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(std::isnan(table.GetRawDataValueAtRowIndex(row, 3)));
        EXPECT_EQ(table.GetDataValueAtRowIndex(row, 3), 0);
    }
    sum->Initialize(&table);
    EXPECT_EQ(table.GetRawDataValueAtRowIndex(2, 3), 33);

    // A clone answers as an unbound calculator until it is initialised.
    auto clone = sum->Clone();
    EXPECT_NE(dynamic_cast<SumCalculator*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getInputColumnNames(), sum->getInputColumnNames());
    EXPECT_EQ(clone->getOutputColumnNames(), sum->getOutputColumnNames());
    EXPECT_EQ(clone->getInputColumnIndices(), (std::vector<int>{-1, -1}));
    // The original holds three sums by now, so NaN here shows that computed values are not carried
    // over to the clone.
    EXPECT_TRUE(std::isnan(clone->GetValueAtRowIndex(&table, 0, 0)));
    clone->Initialize(&table);
    EXPECT_EQ(clone->GetValueAtRowIndex(&table, 0, 0), 11);

    // A holder without the inputs: indices -1, no error.
    testing::TableHolder empty;
    // The clone was bound to the full table just before, so this also checks that old indices and
    // sums are discarded.
    clone->Initialize(&empty);
    EXPECT_EQ(clone->getInputColumnIndices(), (std::vector<int>{-1, -1}));
    EXPECT_TRUE(std::isnan(clone->GetValueAtRowIndex(&empty, 0, 0)));
}

TEST(CalculatorTest, SerializedElementHasItsShape) {
    ASSERT_TRUE(kt::haveProgram("xmllint"));
    kt::TempDir dir;
    auto doc = std::make_shared<pugi::xml_document>();
    auto calculators = XMLTools::AddSubNode(doc, *doc, "Calculators");
    auto sum = MakeSum();
    auto element = XMLTools::AddSubNode(doc, *calculators, sum->getXmlNodeName());
    sum->Serialize(doc, element);
    ASSERT_TRUE(XMLTools::SaveDocSafely(doc, dir.file("calc.xml")));

    const auto xpath = [&](const std::string& e) { return testing::XPath(dir.file("calc.xml"), e); };
    EXPECT_EQ(xpath("count(/Calculators/SumCalculator/*)"), "2");
    EXPECT_EQ(xpath("name(/Calculators/SumCalculator/*[1])"), "InputColumns");
    EXPECT_EQ(xpath("name(/Calculators/SumCalculator/*[2])"), "OutputColumns");
    EXPECT_EQ(xpath("count(/Calculators/SumCalculator/InputColumns/InputColumn)"), "2");
    // XPath positions start at 1, so this is input column 1, the second addend.
    EXPECT_EQ(xpath("string(/Calculators/SumCalculator/InputColumns/InputColumn[2])"), "Wind");
    EXPECT_EQ(xpath("string(/Calculators/SumCalculator/OutputColumns/OutputColumn)"), "Air Speed");

    // Read back into a new calculator of the kind.
    const auto loaded = XMLTools::LoadXPathDocSafely(dir.file("calc.xml"));
    SumCalculator back;
    ::testing::internal::CaptureStdout();
    back.DeSerialize(*XMLTools::GetRequiredSingleNode(*loaded, "/Calculators/SumCalculator"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The tag contains all three column names and the new object started with empty ones, so equal
    // tags mean that each name was read from the file.
    EXPECT_EQ(back.getTag(), sum->getTag());
}

TEST(CalculatorTest, ReadsElementsWithTooManyOrTooFewColumns) {
    const std::string more = "Calculator.DeSerialize: Got more input columns than expected.\n";
    const std::string fewerIn = "Calculator.DeSerialize: Got fewer input columns than expected.\n";
    const std::string fewerOut = "Calculator.DeSerialize: Got fewer output columns than expected.\n";
    const std::string moreOut = "Calculator.DeSerialize: Got more output columns than expected.\n";
    const struct {
        std::string name;
        std::string xml;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::string messages;
    } cases[] = {
        {"three inputs",
         "<SumCalculator><InputColumns><InputColumn>A</InputColumn><InputColumn>B</InputColumn>"
         "<InputColumn>C</InputColumn></InputColumns><OutputColumns><OutputColumn>S</OutputColumn>"
         "</OutputColumns></SumCalculator>",
         {"A", "B"},
         {"S"},
         more},
        {"one input, two outputs",
         "<SumCalculator><InputColumns><InputColumn>A</InputColumn></InputColumns><OutputColumns>"
         "<OutputColumn>S</OutputColumn><OutputColumn>T</OutputColumn></OutputColumns></SumCalculator>",
         {"A", "old2"},
         {"S"},
         fewerIn + moreOut},
        {"no lists", "<SumCalculator/>", {"old1", "old2"}, {"oldOut"}, fewerIn + fewerOut},
        {"split lists and an empty name",
         "<SumCalculator><InputColumns><InputColumn/></InputColumns><InputColumns><InputColumn>B</InputColumn>"
         "</InputColumns><OutputColumns><Other/></OutputColumns></SumCalculator>",
         {"", "B"},
         {"oldOut"},
         fewerOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SumCalculator calc;
        // Recognisable old names show which columns the element replaced. With one input "A", the
        // result is "A" and "old2": a column without an element keeps its name.
        calc.setInputFirstColumnName("old1");
        calc.setInputSecondColumnName("old2");
        calc.setOutputSumColumnName("oldOut");
        const auto doc = XMLTools::LoadXmlDocSafely(c.xml);
        ::testing::internal::CaptureStdout();
        calc.DeSerialize(doc->document_element());
        // The whole output is compared, so the order of the messages counts, inputs before
        // outputs, and so does their number: two missing inputs still give one message.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.messages);
        // In the split case the empty element counts as column 0 and overwrites "old1" with an
        // empty name, and counting goes on into the second list, which puts "B" in column 1.
        EXPECT_EQ(calc.getInputColumnNames(), c.inputs);
        EXPECT_EQ(calc.getOutputColumnNames(), c.outputs);
    }
}

}  // namespace
}  // namespace Kinetra
