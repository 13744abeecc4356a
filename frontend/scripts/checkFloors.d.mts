/** The floors from the bottom: a folder imports only from its own files and from lower floors. */
export const FLOORS: string[][];
/** The breaches of the tree below `root`, one line of text each; empty when it keeps its floors. */
export function checkFloors(root: string, floors?: string[][]): string[];
