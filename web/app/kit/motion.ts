// Shared spring presets for motion's animations.

export const SPRING_SNAPPY = { type: "spring", stiffness: 500, damping: 35 } as const;
export const SPRING_GENTLE = { type: "spring", stiffness: 260, damping: 30 } as const;
