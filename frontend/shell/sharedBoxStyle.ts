// The icons and colours a shared mailbox can wear in the rail (and in its settings),
// with their Russian names. Unknown keys fall back to "users" and the theme's accent.

import type { Component } from 'svelte';
import Users from '@lucide/svelte/icons/users';
import Headset from '@lucide/svelte/icons/headset';
import LifeBuoy from '@lucide/svelte/icons/life-buoy';
import Briefcase from '@lucide/svelte/icons/briefcase';
import Building from '@lucide/svelte/icons/building';
import Inbox from '@lucide/svelte/icons/inbox';
import Mail from '@lucide/svelte/icons/mail';
import Megaphone from '@lucide/svelte/icons/megaphone';
import ShoppingCart from '@lucide/svelte/icons/shopping-cart';
import Wallet from '@lucide/svelte/icons/wallet';
import Scale from '@lucide/svelte/icons/scale';
import Handshake from '@lucide/svelte/icons/handshake';
import Truck from '@lucide/svelte/icons/truck';
import GraduationCap from '@lucide/svelte/icons/graduation-cap';
import Shield from '@lucide/svelte/icons/shield';
import Star from '@lucide/svelte/icons/star';

export const sharedIcons: Record<string, { name: string; icon: Component<any> }> = {
  users: { name: 'Команда', icon: Users }, headset: { name: 'Поддержка', icon: Headset }, lifebuoy: { name: 'Помощь', icon: LifeBuoy },
  briefcase: { name: 'Офис', icon: Briefcase }, building: { name: 'Компания', icon: Building }, inbox: { name: 'Входящие', icon: Inbox },
  mail: { name: 'Почта', icon: Mail }, megaphone: { name: 'Маркетинг', icon: Megaphone }, cart: { name: 'Продажи', icon: ShoppingCart },
  wallet: { name: 'Финансы', icon: Wallet }, scale: { name: 'Юристы', icon: Scale }, handshake: { name: 'Партнёры', icon: Handshake },
  truck: { name: 'Логистика', icon: Truck }, study: { name: 'Обучение', icon: GraduationCap }, shield: { name: 'Безопасность', icon: Shield },
  star: { name: 'Важное', icon: Star },
};

export const sharedColours: Record<string, { name: string; css: string }> = {
  accent: { name: 'Цвет темы', css: 'var(--accent)' }, blue: { name: 'Синий', css: 'var(--c-blue)' },
  violet: { name: 'Фиолетовый', css: 'var(--c-violet)' }, teal: { name: 'Бирюзовый', css: 'var(--c-teal)' },
  green: { name: 'Зелёный', css: 'var(--c-green)' }, amber: { name: 'Жёлтый', css: 'var(--c-amber)' },
  orange: { name: 'Оранжевый', css: 'var(--c-orange)' }, pink: { name: 'Розовый', css: 'var(--c-pink)' },
  red: { name: 'Красный', css: 'var(--c-red)' }, grey: { name: 'Серый', css: 'var(--c-grey)' },
};

export const sharedIcon = (key: string | null | undefined) => (sharedIcons[key ?? ''] ?? sharedIcons.users).icon;
export const sharedColour = (key: string | null | undefined) => (sharedColours[key ?? ''] ?? sharedColours.accent).css;

export interface SharedFolder { kind: string; name: string; unread: number }
export interface SharedBox { accountId: string; address: string; name: string | null; icon: string | null; color: string | null; unread: number; folders: SharedFolder[] }

const notCounted = new Set(['junk', 'trash', 'drafts']);
/** The group's count: unread letters of every shared mailbox, outside junk, trash and drafts. */
export function sharedUnread(boxes: readonly SharedBox[]): number {
  return boxes.reduce((sum, b) => sum + (b.folders ?? []).filter((f) => !notCounted.has(f.kind)).reduce((s, f) => s + (f.unread || 0), 0), 0);
}

export const sharedTitle = (b: SharedBox) => b.name || b.address.split('@')[0];
