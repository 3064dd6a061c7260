/*
 * Prints the current record's format and trigger fields, then queues one frame and prints its
 * outcome; only the queueing and the callback's arrival are checked.
 */
#include "queue_fixture.h"
namespace orlo::test {
class QueueProbe : public QueueFixture {};
TEST_F(QueueProbe, Fields) {
  auto &c = Entry().current;
  printf("fmt %u %u %u %u pd=%u bin %u %u convert %u out %u camfmt %u mode24 %u f41 %u soft %u free %u bitDepth %d\n",
    c.format.offsetX,c.format.offsetY,c.format.width,c.format.height,c.format.pixelDepth,c.format.binX,c.format.binY,c.convert,c.outputFormat,c.cameraFormat,c.mode24,c.factor41,c.softTrigger,c.freeRun, Entry().bitDepth);
  CallbackLog log; TestFrame f;
  EXPECT_EQ(Queue(f, log, 1), 0u);
  // The job completes asynchronously, so this wait comes before calls[0] and the frame are read.
  EXPECT_TRUE(log.WaitFor(1));
  auto calls = log.Calls();
  printf("result %u flags %u frame.result %u w %u h %u size %u fmt %u\n", calls[0].result, calls[0].flags, f.frame.result, f.frame.width, f.frame.height, f.frame.size, f.frame.format);
}
}
