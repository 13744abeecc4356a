// The closing view: the month actions, the cockpit of the ten steps towards closing, and the
// month's change history.

import { isPeriodLocked } from "../data/periods";
import { useWorkArea } from "../books/WorkAreaContext";
import { ClosingCockpit, MonthActions, MonthHistory } from "./monthClosing";

export function ClosingView() {
  const { figures } = useWorkArea();
  const period = figures.scope.activePeriod;
  return (
    <>
      <MonthActions />
      <ClosingCockpit cockpit={figures.cockpit} periodLabel={period?.label ?? ""} locked={isPeriodLocked(period)} />
      <MonthHistory />
    </>
  );
}
